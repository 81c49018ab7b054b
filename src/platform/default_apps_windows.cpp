/*
 * Reads the current user's recorded handler for a book type's extension from the registry, and
 * opens the system's default-apps settings. recorded_default_app asks for the size of the
 * UserChoice ProgId value, reads it into a buffer and returns it as UTF-8; it returns empty when
 * the value is missing or either read fails. handler_name passes the ProgId through unchanged.
 */
#include <windows.h>

#include <vector>

#include "base/wide_text.h"
#include "platform/default_apps.h"
#include "platform/open_url.h"

namespace lirva::platform {
namespace {

std::wstring user_choice_key(std::string_view extension) {
    return L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" +
           base::wide_from_utf8(extension) + L"\\UserChoice";
}

LSTATUS read_prog_id(const std::wstring& key, void* buffer, DWORD* bytes) {
    return ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"ProgId", RRF_RT_REG_SZ, nullptr, buffer, bytes);
}

}  // namespace

std::optional<std::string> recorded_default_app(const BookType& type) {
    const std::wstring key = user_choice_key(type.extension);
    DWORD size = 0;
    if (read_prog_id(key, nullptr, &size) != ERROR_SUCCESS || size == 0) return std::nullopt;
    // Whole UTF-16 units, and room for a terminator the value itself may lack.
    DWORD bytes = (size & ~DWORD{1}) + 2;
    std::vector<wchar_t> buffer(bytes / 2, L'\0');
    if (read_prog_id(key, buffer.data(), &bytes) != ERROR_SUCCESS) return std::nullopt;
    std::wstring_view text(buffer.data(), buffer.size());
    text = text.substr(0, text.find(L'\0'));
    return base::utf8_from_wide(text);
}

std::string handler_name(std::string_view progid, std::string_view) { return std::string(progid); }

base::Result<void> open_default_apps_settings(std::string_view app_name) {
    return open_url("ms-settings:defaultapps?registeredAppUser=" + std::string(app_name));
}

}  // namespace lirva::platform
