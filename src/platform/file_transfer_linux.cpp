#include <errno.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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

base::Result<void> copy_through_buffer(int socket, int file, off_t offset) {
    auto buffer = std::make_unique<char[]>(kCopyBuffer);
    for (;;) {
        ssize_t got = ::pread(file, buffer.get(), kCopyBuffer, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return base::system_failure(errno);
        if (got == 0) return {};
        offset += got;
        for (ssize_t done = 0; done < got;) {
            ssize_t sent = ::send(socket, buffer.get() + done, static_cast<size_t>(got - done), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) return base::system_failure(sent < 0 ? errno : EPIPE);
            done += sent;
        }
    }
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

base::Result<void> send_file(const Socket& to, const File& from) {
    const int socket = descriptor(to);
    const int file = descriptor(from);
    // The copy starts at the first byte whatever the file's position; the position is left alone.
    off_t offset = 0;
    bool first = true;
    for (;;) {
        ssize_t sent = ::sendfile(socket, file, &offset, kSendChunk);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && first && (errno == EINVAL || errno == ENOSYS))
            return copy_through_buffer(socket, file, offset);
        if (sent < 0) return base::system_failure(errno);
        if (sent == 0) return {};
        first = false;
    }
}

}  // namespace lirva::platform
