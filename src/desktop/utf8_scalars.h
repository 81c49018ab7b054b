#pragma once
// Walking UTF-8 text one Unicode scalar value at a time.
#include <cstddef>
#include <string>
#include <string_view>

namespace lirva::desktop {

struct Scalar {
    char32_t value;
    std::size_t length;  // bytes it took in the text
};

// The scalar value at the front of a non-empty text; a malformed or overlong sequence, a surrogate or
// a value past U+10FFFF is U+FFFD taking one byte.
Scalar next_scalar(std::string_view text);

void append_utf8(std::string& out, char32_t value);

}  // namespace lirva::desktop
