#pragma once
// The system's values inside the platform's handles, and the shared steps of its Windows files.
// Winsock 2 comes first: windows.h would otherwise bring in the old Winsock header.
#include <winsock2.h>
// (this line keeps include sorting from swapping the two)
#include <windows.h>

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "base/system_error.h"
#include "platform/system_handle.h"

namespace lirva::platform {

inline HANDLE handle_of(const File& file) { return reinterpret_cast<HANDLE>(file.native()); }
inline SOCKET socket_of(const Socket& socket) { return static_cast<SOCKET>(socket.native()); }

// Calls that fail with a null HANDLE and those that fail with INVALID_HANDLE_VALUE both end up empty.
inline File adopt_handle(HANDLE handle) {
    return File(handle == nullptr ? base::kNoHandle : reinterpret_cast<base::NativeHandle>(handle));
}
inline Socket adopt_socket(SOCKET socket) { return Socket(static_cast<base::NativeHandle>(socket)); }

inline tl::unexpected<base::Error> last_error() {
    return base::system_failure(static_cast<int>(::GetLastError()));
}
inline tl::unexpected<base::Error> last_socket_error() { return base::system_failure(::WSAGetLastError()); }

// The C calls would silently cut the text at an embedded NUL and name a different file.
inline bool holds_nul(const std::filesystem::path& path) {
    return path.native().find(L'\0') != std::wstring::npos;
}

// Opens a file or folder (links followed) to ask about it, not to read it: any object the user can
// see opens, and other programs may go on using it meanwhile.
File open_for_attributes(const std::filesystem::path& path);

}  // namespace lirva::platform
