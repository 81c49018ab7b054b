#include <windows.h>

#include <memory>

#include "base/wide_text.h"
#include "system_message.h"

namespace base {
namespace {

struct LocalFreer {
    void operator()(wchar_t* text) const { ::LocalFree(text); }
};

// The system's message ends with a line break (and sometimes a blank) that the shell's format does not want.
std::wstring_view trimmed(std::wstring_view text) {
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::string system_message(int error_number) {
    const auto code = static_cast<DWORD>(error_number);
    wchar_t* raw = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length = ::FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    std::unique_ptr<wchar_t, LocalFreer> owned(raw);
    if (length == 0) return "Unknown error";
    return utf8_from_wide(trimmed(std::wstring_view(owned.get(), length)));
}

}  // namespace base
