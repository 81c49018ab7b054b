#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/system_error.h"
#include "platform/canonical_path.h"
#include "platform/descriptor_linux.h"

namespace lirva::platform {

base::Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
    // The C call would silently cut the text at an embedded NUL and resolve a different path.
    if (path.native().find('\0') != std::string::npos) return base::system_failure(EINVAL);
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
    if (!resolved) return base::system_failure(errno);
    return std::filesystem::path(resolved.get());
}

base::Result<std::filesystem::path> canonical_path_of(const File& file) {
    const int fd = descriptor(file);
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char buffer[PATH_MAX + 1];
    ssize_t length = ::readlink(link.c_str(), buffer, PATH_MAX);
    if (length < 0) return base::system_failure(errno);
    if (length == 0 || buffer[0] != '/') return base::system_failure(ENOENT);
    // The name is checked only after it was read: an object unlinked before or during the read has no
    // links left, and its name would carry the kernel's " (deleted)" suffix.
    struct stat info;
    if (::fstat(fd, &info) != 0) return base::system_failure(errno);
    if (info.st_nlink == 0) return base::system_failure(ENOENT);
    return std::filesystem::path(std::string(buffer, static_cast<size_t>(length)));
}

}  // namespace lirva::platform
