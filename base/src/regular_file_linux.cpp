#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/regular_file.h"
#include "regular_file_reading.h"
#include "base/system_error.h"
#include "base/unique_fd.h"

namespace base {
namespace {

// O_PATH names the file without opening it, so neither a device's open nor a FIFO's wait for a
// writer ever happens; only once the descriptor shows a regular file is that same file opened for
// reading, through the descriptor's own link, which nothing swapped in meanwhile can redirect.
Result<UniqueFd> open_regular(const std::filesystem::path& path) {
    if (path.native().find('\0') != std::string::npos) return system_failure(EINVAL);
    UniqueFd named(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!named) return system_failure(errno);
    struct stat info;
    if (::fstat(named.get(), &info) != 0) return system_failure(errno);
    if (!S_ISREG(info.st_mode)) return fail("not a regular file");
    const std::string self = "/proc/self/fd/" + std::to_string(named.get());
    UniqueFd file(::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) return system_failure(errno);
    return file;
}

}  // namespace

Result<FileText> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    auto file = open_regular(path);
    if (!file) return tl::unexpected(file.error());
    return read_up_to(limit, [&](char* into, std::size_t room) -> Result<std::size_t> {
        for (;;) {
            const ssize_t n = ::read(file->get(), into, room);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return system_failure(errno);
            return static_cast<std::size_t>(n);
        }
    });
}

}  // namespace base
