#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/system_error.h"
#include "platform/descriptor_linux.h"
#include "platform/own_file.h"

namespace lirva::platform {
namespace {

// O_NOFOLLOW refuses a link; O_NONBLOCK keeps a FIFO from holding the open; the kind is then checked
// on the descriptor itself, so nothing swapped in between a look and the open gets through.
base::Result<File> open_regular(const std::filesystem::path& path, int flags) {
    if (path.native().find('\0') != std::string::npos) return base::system_failure(EINVAL);
    auto file = adopt_descriptor<File>(
        ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
    if (!file) return base::system_failure(errno);
    struct stat info;
    if (::fstat(descriptor(file), &info) != 0) return base::system_failure(errno);
    if (!S_ISREG(info.st_mode)) return base::fail("not a regular file");
    return file;
}

base::Result<std::uint64_t> size_of(const File& file) {
    struct stat info;
    if (::fstat(descriptor(file), &info) != 0) return base::system_failure(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

base::Result<bool> append_own_file(const std::filesystem::path& path, std::string_view bytes,
                                   std::uint64_t cap) {
    auto file = open_regular(path, O_WRONLY | O_APPEND | O_CREAT);
    if (!file) return tl::unexpected(file.error());
    auto size = size_of(*file);
    if (!size) return tl::unexpected(size.error());
    if (*size >= cap) return false;
    ssize_t written = ::write(descriptor(*file), bytes.data(), bytes.size());
    if (written < 0) return base::system_failure(errno);
    return static_cast<std::size_t>(written) == bytes.size();
}

}  // namespace lirva::platform
