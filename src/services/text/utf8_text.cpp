/*
 * Reads UTF-8 one sequence at a time through decode_one, which either accepts a well-formed
 * sequence or reports the length of its maximal invalid part. is_valid_utf8 stops at the first
 * invalid part. lossy_utf8 copies valid sequences and appends one replacement for each invalid
 * part. split_unicode_whitespace cuts at white-space code points.
 */
#include "services/text/utf8_text.h"

#include <cstdint>

#include "base/utf8_scalars.h"

namespace lirva::services {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Decoded {
    char32_t code_point;
    std::size_t length;  // bytes used; for an invalid sequence, the length of its maximal invalid part
    bool valid;
};

// Decodes one sequence at the start of bytes (not empty), following the well-formed table of the
// Unicode standard (no overlongs, no surrogates, nothing above U+10FFFF).
Decoded decode_one(std::string_view bytes) {
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    std::uint8_t lead = at(0);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t need;
    // The range of the first continuation byte is narrowed after E0 and F0 (overlong forms), ED
    // (surrogates) and F4 (above U+10FFFF), and the loop widens it back to 80..BF after that byte.
    std::uint8_t low = 0x80, high = 0xBF;
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2, value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3, value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 1, false};
    }
    for (std::size_t i = 1; i <= need; ++i) {
        // The bytes already accepted form the invalid part. E2 82 followed by "A" gives length 2,
        // so lossy_utf8 writes one replacement and then decodes "A".
        if (i >= bytes.size() || at(i) < low || at(i) > high) return {0, i, false};
        value = (value << 6) | (at(i) & 0x3F);
        low = 0x80, high = 0xBF;
    }
    return {value, need + 1, true};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        Decoded d = decode_one(bytes);
        if (!d.valid) return false;
        bytes.remove_prefix(d.length);
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        Decoded d = decode_one(bytes);
        if (d.valid)
            text.append(bytes.substr(0, d.length));
        else
            text.append(kReplacement);
        bytes.remove_prefix(d.length);
    }
    return text;
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0, pos = 0;
    while (pos < text.size()) {
        Decoded d = decode_one(text.substr(pos));
        // Invalid sequences never count as separators and stay inside the word. Adjacent
        // separators leave start equal to pos, so no empty piece is pushed.
        if (d.valid && base::is_white_space(d.code_point)) {
            if (pos > start) words.push_back(text.substr(start, pos - start));
            start = pos + d.length;
        }
        pos += d.length;
    }
    if (pos > start) words.push_back(text.substr(start, pos - start));
    return words;
}

}  // namespace lirva::services
