#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdint>
#include <string>

#include "platform/open_url.h"

namespace lirva::platform {
namespace {

// The address as a NUL-terminated UTF-16 string, otherwise unchanged.
std::wstring utf16(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

}  // namespace

base::Result<void> open_url(std::string_view url) {
    const std::wstring address = utf16(url);
    HINSTANCE result = ::ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute answers a number dressed as a handle: 32 or less is a failure code.
    const auto code = reinterpret_cast<std::intptr_t>(result);
    if (code > 32) return {};
    return base::fail(std::to_string(code), static_cast<int>(code));
}

}  // namespace lirva::platform
