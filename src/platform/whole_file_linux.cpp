#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/system_error.h"
#include "base/unique_fd.h"
#include "platform/whole_file.h"

namespace lirva::platform {

base::Result<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) return base::system_failure(errno);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return base::system_failure(errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

namespace {

// Once the file the program was started from is replaced or removed (a package upgrade does that), the
// system names it with this suffix; the path without it then names the new program, if any.
constexpr std::string_view kGoneSuffix = " (deleted)";

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

base::Result<std::filesystem::path> current_executable() {
    std::string target(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
    if (length < 0) return base::system_failure(errno);
    if (static_cast<std::size_t>(length) == target.size()) return base::system_failure(ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(length));
    if (exists(target)) return std::filesystem::path(target);
    if (target.ends_with(kGoneSuffix)) target.resize(target.size() - kGoneSuffix.size());
    if (!exists(target)) return base::system_failure(ENOENT);
    return std::filesystem::path(target);
}

}  // namespace lirva::platform
