#pragma once
// Between the UTF-16 text of the Windows API and the UTF-8 text the shell keeps and reports.
#include <string>
#include <string_view>

namespace base {

// An unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view wide);

// An invalid UTF-8 sequence becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);

}  // namespace base
