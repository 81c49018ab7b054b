#pragma once
// Walking UTF-8 text one Unicode scalar value at a time.
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

struct Scalar {
    char32_t value;
    std::size_t length;  // bytes it took in the text
};

// The scalar value at the front of a non-empty text; a malformed or overlong sequence, a surrogate or
// a value past U+10FFFF is U+FFFD taking one byte.
Scalar next_scalar(std::string_view text);

void append_utf8(std::string& out, char32_t value);

// Unicode's White_Space property.
constexpr bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace base
