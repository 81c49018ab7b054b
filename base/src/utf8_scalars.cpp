/*
 * Decodes and encodes UTF-8 one scalar at a time. next_scalar reads the length from the lead byte,
 * collects six bits from each continuation byte, and replaces a truncated, overlong, surrogate or
 * out-of-range sequence with U+FFFD taking one byte, so a caller always advances by at least one.
 */
#include "base/utf8_scalars.h"

namespace base {
namespace {

constexpr Scalar kReplacement{U'\uFFFD', 1};

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

Scalar next_scalar(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {lead, 1};
    // A stray continuation byte (0x80 to 0xBF) gets length 0 and becomes the replacement.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) return kReplacement;
    // The mask keeps the lead's payload bits: 0x7F >> 2 is 0x1F, so C3 A9 gives 0x03, then (0x03
    // << 6) | 0x29 = 0xE9.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!continuation(byte)) return kReplacement;
        value = (value << 6) | (byte & 0x3F);
    }
    // The smallest value each length may carry; C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return kReplacement;
    return {value, length};
}

void append_utf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        // Values from 0x10000 take four bytes, the lead keeping bits 18 and up.
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

}  // namespace base
