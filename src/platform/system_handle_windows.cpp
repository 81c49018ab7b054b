/*
 * Closes the two kinds of platform handle on Windows, files with CloseHandle and sockets with
 * closesocket, and opens a path with attribute-read access only.
 */
#include "platform/native_windows.h"

namespace lirva::platform {

void close_file(base::NativeHandle native) { ::CloseHandle(reinterpret_cast<HANDLE>(native)); }

void close_socket(base::NativeHandle native) { ::closesocket(static_cast<SOCKET>(native)); }

// OPEN_EXISTING means a missing path is never created by this call.
File open_for_attributes(const std::filesystem::path& path) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets a folder open at all.
    return adopt_handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace lirva::platform
