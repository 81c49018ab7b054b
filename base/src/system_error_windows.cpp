/*
 * Formats a Windows error code as "<text> (os error <n>)", taking the text from FormatMessageW
 * with its trailing line break and blanks removed.
 */
#include <windows.h>

#include <string>

#include "base/system_error.h"

namespace base {
namespace {

std::string utf8_from_wide(const wchar_t* text, int length) {
    // Measured first, then written; a failed measurement answers 0 and gives an empty string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

// The system's message for a Windows error code, without the line break it ends with.
std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer
    // into buffer, which is why its address is passed and LocalFree releases it.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A length of 0 means no message was found, and no buffer was allocated that would need
    // freeing.
    if (length == 0) return "Unknown error";
    std::string text = utf8_from_wide(buffer, static_cast<int>(length));
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

std::string system_error_text(int error_number) {
    // The int is reinterpreted as a DWORD, so a negative number names a large code, while the
    // printed number stays signed.
    return system_message(static_cast<DWORD>(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

tl::unexpected<Error> system_failure(int error_number) {
    return fail(system_error_text(error_number), error_number);
}

}  // namespace base
