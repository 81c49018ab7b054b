#include <algorithm>
#include <memory>

#include "platform/file_kind.h"
#include "platform/file_transfer.h"
#include "platform/native_windows.h"

namespace lirva::platform {
namespace {

constexpr DWORD kCopyBuffer = 64 * 1024;

// Reads at an offset, so the copy never depends on the file's own position.
base::Result<DWORD> read_at(const File& file, std::uint64_t offset, char* buffer, DWORD count) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (::ReadFile(handle_of(file), buffer, count, &got, &at)) return got;
    if (::GetLastError() == ERROR_HANDLE_EOF) return DWORD{0};
    return last_error();
}

}  // namespace

base::Result<OpenedFile> open_regular_file(const std::filesystem::path& path) {
    if (holds_nul(path)) return base::system_failure(ERROR_INVALID_NAME);
    // Opening a device for reading can act on it, so only what looks like a file on disk is opened;
    // the check on the open handle below is the one that counts.
    if (file_kind(path) != FileKind::regular) return base::fail("not a regular file");
    File file = adopt_handle(::CreateFileW(path.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return last_error();
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle_of(file), &info)) return last_error();
    if (::GetFileType(handle_of(file)) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return base::fail("not a regular file");
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return OpenedFile{std::move(file), size};
}

base::Result<FilePart> send_file_part(const Socket& socket, const File& file, std::uint64_t offset,
                                      std::uint64_t count) {
    auto buffer = std::make_unique<char[]>(kCopyBuffer);
    const auto wanted = static_cast<DWORD>(std::min<std::uint64_t>(count, kCopyBuffer));
    auto got = read_at(file, offset, buffer.get(), wanted);
    if (!got) return tl::unexpected(got.error());
    if (*got == 0) return FilePart{0, false};
    // What the socket does not take now is read again on the next call.
    int sent = ::send(socket_of(socket), buffer.get(), static_cast<int>(*got), 0);
    if (sent == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) return FilePart{0, true};
    if (sent == SOCKET_ERROR) return last_socket_error();
    return FilePart{static_cast<std::uint64_t>(sent), false};
}

}  // namespace lirva::platform
