#include <errno.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "base/system_error.h"
#include "platform/descriptor_linux.h"
#include "platform/file_kind.h"
#include "platform/file_transfer.h"

namespace lirva::platform {
namespace {

// Upper bound of one kernel copy; the kernel moves what the socket accepts and no user memory is used.
constexpr std::size_t kSendChunk = 1 << 20;
// The buffer for file systems that cannot feed sendfile.
constexpr std::size_t kCopyBuffer = 64 * 1024;

bool socket_full(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

base::Result<FilePart> copy_through_buffer(int socket, int file, off_t offset, std::size_t count) {
    auto buffer = std::make_unique<char[]>(kCopyBuffer);
    ssize_t got;
    do got = ::pread(file, buffer.get(), std::min(count, kCopyBuffer), offset);
    while (got < 0 && errno == EINTR);
    if (got < 0) return base::system_failure(errno);
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(got)) {
        ssize_t sent =
            ::send(socket, buffer.get() + done, static_cast<std::size_t>(got) - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        // What the socket took before it filled counts; the rest is read again on the next call.
        if (sent < 0 && socket_full(errno)) return FilePart{done, done == 0};
        if (sent <= 0) return base::system_failure(sent < 0 ? errno : EPIPE);
        done += static_cast<std::size_t>(sent);
    }
    return FilePart{done, false};
}

}  // namespace

base::Result<OpenedFile> open_regular_file(const std::filesystem::path& path) {
    if (path.native().find('\0') != std::string::npos) return base::system_failure(EINVAL);
    // Opening a device can act on it, so only what looks like a regular file is opened; the check on
    // the open descriptor below is the one that counts.
    if (file_kind(path) != FileKind::regular) return base::fail("not a regular file");
    auto file = adopt_descriptor<File>(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file) return base::system_failure(errno);
    struct stat info;
    if (::fstat(descriptor(file), &info) != 0) return base::system_failure(errno);
    if (!S_ISREG(info.st_mode)) return base::fail("not a regular file");
    return OpenedFile{std::move(file), static_cast<std::uint64_t>(info.st_size)};
}

base::Result<FilePart> send_file_part(const Socket& to, const File& from, std::uint64_t offset,
                                      std::uint64_t count) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, kSendChunk));
    auto at = static_cast<off_t>(offset);
    for (;;) {
        ssize_t sent = ::sendfile(descriptor(to), descriptor(from), &at, chunk);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && socket_full(errno)) return FilePart{0, true};
        if (sent < 0 && (errno == EINVAL || errno == ENOSYS))
            return copy_through_buffer(descriptor(to), descriptor(from), at, chunk);
        if (sent < 0) return base::system_failure(errno);
        return FilePart{static_cast<std::uint64_t>(sent), false};
    }
}

}  // namespace lirva::platform
