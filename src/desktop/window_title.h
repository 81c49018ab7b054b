#pragma once
// The window's title as the page asks for it, made safe for the caption, the taskbar and the task switcher.
#include <cstddef>
#include <string>
#include <string_view>

namespace lirva::desktop {

// Drops the C0 and C1 control characters and keeps the first `limit` of the remaining characters,
// counted as Unicode scalar values. A malformed UTF-8 sequence counts as one U+FFFD.
std::string clean_title(std::string_view text, std::size_t limit);

// clean_title to 200 characters, then white space trimmed from both ends, or the product name when
// nothing is left.
std::string window_title(std::string_view requested);

}  // namespace lirva::desktop
