/*
 * Turns a failing HRESULT into the shell's error. The description left by the thread's error
 * object comes first; failing that, the system's message table is used; either text is trimmed of
 * trailing white space. Each text is held by an owner that frees it with the function its API
 * requires. The HRESULT is kept as the error's code and is also shown in hex.
 */
#include "platform/com_failure_windows.h"

#include <oleauto.h>

#include <cstdio>
#include <cwctype>
#include <memory>
#include <string>

#include "base/wide_text.h"
#include "platform/com_ptr_windows.h"

namespace lirva::platform {
namespace {

struct LocalFreer {
    void operator()(wchar_t* text) const { ::LocalFree(text); }
};
struct StringFreer {
    void operator()(wchar_t* text) const { ::SysFreeString(text); }
};

// The error object a failing call may leave on the thread; taking it clears it, so a stale one never
// describes a later failure.
std::wstring attached_description() {
    ComPtr<IErrorInfo> info;
    // Any answer but S_OK, including S_FALSE when no error object is set, gives no description.
    if (::GetErrorInfo(0, reinterpret_cast<IErrorInfo**>(info.out())) != S_OK || !info.get()) return {};
    BSTR raw = nullptr;
    if (FAILED(info->GetDescription(&raw))) return {};
    std::unique_ptr<wchar_t, StringFreer> owned(raw);
    // The length comes from SysStringLen rather than a search for NUL, so the whole recorded text
    // is kept.
    return raw ? std::wstring(raw, ::SysStringLen(raw)) : std::wstring();
}

std::wstring system_description(HRESULT code) {
    wchar_t* raw = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length = ::FormatMessageW(flags, nullptr, static_cast<DWORD>(code), 0,
                                          reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    std::unique_ptr<wchar_t, LocalFreer> owned(raw);
    // FormatMessageW answers 0 on failure, which gives empty text and leaves the caller with the
    // hex alone.
    return length ? std::wstring(raw, length) : std::wstring();
}

// Message-table texts usually end in a line break, which would otherwise come before " (0x...)".
std::wstring without_trailing_space(std::wstring text) {
    while (!text.empty() && std::iswspace(text.back())) text.pop_back();
    return text;
}

std::string hex_code(HRESULT code) {
    char text[16];
    // The cast through DWORD prints a failure code as its unsigned 32-bit pattern: E_FAIL becomes
    // "0x80004005", ten characters plus NUL, within the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<DWORD>(code)));
    return text;
}

}  // namespace

tl::unexpected<base::Error> com_failure(HRESULT code) {
    std::wstring description = without_trailing_space(attached_description());
    if (description.empty()) description = without_trailing_space(system_description(code));
    const std::string hex = hex_code(code);
    if (description.empty()) return base::fail(hex, static_cast<int>(code));
    return base::fail(base::utf8_from_wide(description) + " (" + hex + ")", static_cast<int>(code));
}

base::Result<void> com_result(HRESULT code) {
    if (SUCCEEDED(code)) return {};
    return com_failure(code);
}

}  // namespace lirva::platform
