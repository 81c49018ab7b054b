/*
 * Copies text byte by byte, replacing each valid %XX with one byte: "%4a" gives 4*16+10 = 74.
 * Decoded bytes skip the '+' test, so "%2B" stays a literal '+' even with Plus::Space.
 */
#include "base/percent_decode.h"

#include "base/hex_digit.h"

namespace base {

std::string percent_decode(std::string_view text, Plus plus) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hex_digit(text[i + 1]);
            const int lo = hex_digit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(c == '+' && plus == Plus::Space ? ' ' : c);
    }
    return out;
}

}  // namespace base
