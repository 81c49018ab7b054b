/*
 * Turns the page's requested title into caption text. clean_title decodes the UTF-8 into scalar
 * values, drops control characters and stops at the limit. window_title then decodes that result a
 * second time to trim white space at both ends, and falls back to the product name when nothing is
 * left.
 */
#include "desktop/window_title.h"

#include <vector>

#include "base/utf8_scalars.h"

namespace lirva::desktop {
namespace {

constexpr std::size_t kTitleLimit = 200;
constexpr std::string_view kProductName = "Lirva";

using base::append_utf8;
using base::is_white_space;
using base::next_scalar;
using base::Scalar;

// Covers C0 (0 to 0x1F), DEL (0x7F) and C1 (0x80 to 0x9F), so tab and line feed are dropped too.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::vector<char32_t> scalars_of(std::string_view text) {
    std::vector<char32_t> out;
    while (!text.empty()) {
        const Scalar s = next_scalar(text);
        out.push_back(s.value);
        text.remove_prefix(s.length);
    }
    return out;
}

std::string utf8_of(std::vector<char32_t>::const_iterator first, std::vector<char32_t>::const_iterator last) {
    std::string out;
    for (; first != last; ++first) append_utf8(out, *first);
    return out;
}

}  // namespace

std::string clean_title(std::string_view text, std::size_t limit) {
    std::vector<char32_t> kept;
    for (char32_t c : scalars_of(text)) {
        // The count is checked before each scalar, so only kept characters count: with limit 3,
        // "a\x01bcd" gives "abc", and limit 0 gives an empty string.
        if (kept.size() == limit) break;
        if (!is_control(c)) kept.push_back(c);
    }
    return utf8_of(kept.begin(), kept.end());
}

std::string window_title(std::string_view requested) {
    // Trimming happens after the cap, so 200 leading spaces fill the whole cap and end as the
    // product name.
    const std::vector<char32_t> title = scalars_of(clean_title(requested, kTitleLimit));
    auto first = title.begin();
    auto last = title.end();
    while (first != last && is_white_space(*first)) ++first;
    while (last != first && is_white_space(*(last - 1))) --last;
    if (first == last) return std::string(kProductName);
    return utf8_of(first, last);
}

}  // namespace lirva::desktop
