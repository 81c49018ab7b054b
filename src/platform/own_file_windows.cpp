#include "platform/native_windows.h"
#include "platform/own_file.h"

namespace lirva::platform {
namespace {

// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than what it points to; the kind is then
// checked on the open handle, so a folder, a device, a pipe or a link is refused.
base::Result<File> open_regular(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    if (holds_nul(path)) return base::system_failure(ERROR_INVALID_NAME);
    File file = adopt_handle(::CreateFileW(path.c_str(), access,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           disposition, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return last_error();
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle_of(file), &info)) return last_error();
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (::GetFileType(handle_of(file)) != FILE_TYPE_DISK || (info.dwFileAttributes & kNotAFile))
        return base::fail("not a regular file");
    return file;
}

}  // namespace

base::Result<bool> append_own_file(const std::filesystem::path& path, std::string_view bytes,
                                   std::uint64_t cap) {
    auto file = open_regular(path, FILE_APPEND_DATA, OPEN_ALWAYS);
    if (!file) return tl::unexpected(file.error());
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_of(*file), &size)) return last_error();
    if (static_cast<std::uint64_t>(size.QuadPart) >= cap) return false;
    DWORD written = 0;
    if (!::WriteFile(handle_of(*file), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return last_error();
    return written == bytes.size();
}

}  // namespace lirva::platform
