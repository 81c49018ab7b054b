/*
 * Opens a path only when it is a regular disk file, refusing links, folders, pipes and devices,
 * then feeds ReadFile through read_up_to in chunks of at most 1 MiB.
 */
#include <windows.h>

#include <algorithm>

#include "base/regular_file.h"
#include "regular_file_reading.h"
#include "base/system_error.h"
#include "base/unique_handle.h"

namespace base {
namespace {

// The Close of UniqueHandle, so every early return in open_regular closes the handle it adopted.
void close_file(NativeHandle native) { ::CloseHandle(reinterpret_cast<HANDLE>(native)); }
using File = UniqueHandle<close_file>;

HANDLE handle_of(const File& file) { return reinterpret_cast<HANDLE>(file.native()); }

tl::unexpected<Error> last_error() { return system_failure(static_cast<int>(::GetLastError())); }

// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than what it points to; the kind is then
// checked on the open handle, so a folder, a device, a pipe or a link is refused.
Result<File> open_regular(const std::filesystem::path& path) {
    // c_str() would end the path at an embedded NUL and open a different, shorter name, so such a
    // path fails outright.
    if (path.native().find(L'\0') != std::wstring::npos) return system_failure(ERROR_INVALID_NAME);
    const HANDLE opened =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return last_error();
    // Adopted only after the INVALID_HANDLE_VALUE check, so the owner never closes a failed open.
    File file(reinterpret_cast<NativeHandle>(opened));
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle_of(file), &info)) return last_error();
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // FILE_TYPE_DISK excludes pipes and character devices; the attributes exclude folders and,
    // since the open did not follow links, any reparse point.
    if (::GetFileType(handle_of(file)) != FILE_TYPE_DISK || (info.dwFileAttributes & kNotAFile))
        return fail("not a regular file");
    return file;
}

}  // namespace

Result<FileText> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    auto file = open_regular(path);
    if (!file) return tl::unexpected(file.error());
    return read_up_to(limit, [&](char* into, std::size_t room) -> Result<std::size_t> {
        // room starts at limit + 1, which can exceed a DWORD; clamping to 1 MiB keeps the cast
        // exact, and read_up_to simply asks again for the rest.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(room, 1u << 20));
        DWORD n = 0;
        // A successful read of 0 bytes means end of file, which is what stops read_up_to's loop.
        if (!::ReadFile(handle_of(*file), into, want, &n, nullptr)) return last_error();
        return std::size_t{n};
    });
}

}  // namespace base
