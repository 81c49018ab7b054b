/*
 * Encodes bytes as base64 and decodes it strictly. Encoding turns each three-byte group into four
 * symbols and pads a short final group with "=". Decoding first checks for a stray trailing byte.
 * It then runs decode_quad over every full quad before the last one, and decode_tail over the
 * final quad, which may be short or padded and is where length, padding and unused low bits are
 * checked. Errors name the offending byte by its numeric value and its offset.
 */
#include "services/text/base64.h"

#include <array>
#include <cstdint>

namespace lirva::services {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr std::uint8_t kInvalid = 0xFF;

// Every byte outside the 64 alphabet symbols maps to kInvalid, "=" included, so padding is
// accepted only where decode_tail handles it.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecodeTable = make_decode_table();

std::uint8_t symbol_value(char symbol) { return kDecodeTable[static_cast<std::uint8_t>(symbol)]; }

std::string offset_text(std::string_view what, char symbol, std::size_t offset) {
    return std::string(what) + std::to_string(static_cast<std::uint8_t>(symbol)) + ", offset " +
           std::to_string(offset) + ".";
}

tl::unexpected<base::Error> invalid_symbol(char symbol, std::size_t offset) {
    return base::fail(offset_text("Invalid symbol ", symbol, offset));
}

void append_bytes(std::string& out, std::uint32_t bits, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<char>((bits >> (16 - 8 * i)) & 0xFF));
}

// Every quad before the last one: four symbols, no padding allowed.
base::Result<void> decode_quad(std::string_view text, std::size_t start, std::string& out) {
    std::uint32_t bits = 0;
    for (std::size_t i = start; i < start + 4; ++i) {
        const std::uint8_t value = symbol_value(text[i]);
        if (value == kInvalid) return invalid_symbol(text[i], i);
        bits = (bits << 6) | value;
    }
    append_bytes(out, bits, 3);
    return {};
}

// The last quad, possibly short, possibly padded.
base::Result<void> decode_tail(std::string_view text, std::size_t start, std::string& out) {
    std::array<std::uint8_t, 4> values{};
    std::size_t symbols = 0;
    std::size_t pads = 0;
    std::size_t first_pad = 0;
    char last_symbol = 0;
    for (std::size_t k = 0; start + k < text.size(); ++k) {
        const char symbol = text[start + k];
        if (symbol == kPad) {
            // Padding can only follow at least two symbols of the quad.
            if (k < 2) return invalid_symbol(symbol, start + k);
            if (pads++ == 0) first_pad = k;
            continue;
        }
        // A symbol that follows padding is reported at the offset of the first pad, not at its own
        // offset.
        if (pads > 0) return invalid_symbol(kPad, start + first_pad);
        const std::uint8_t value = symbol_value(symbol);
        if (value == kInvalid) return invalid_symbol(symbol, start + k);
        values[symbols++] = value;
        last_symbol = symbol;
    }
    // Empty text skips this check and decodes to an empty string. A one-symbol tail, as in
    // "QUJDR", fails here with length 5.
    if (!text.empty() && symbols < 2) {
        return base::fail("Invalid input length: " + std::to_string(start + symbols));
    }
    // Unpadded tails fail here: "QQ" has two symbols and no pads, while "QQ==" passes.
    if ((symbols + pads) % 4 != 0) return base::fail("Invalid padding");
    const std::uint32_t bits = (std::uint32_t{values[0]} << 18) | (std::uint32_t{values[1]} << 12) |
                               (std::uint32_t{values[2]} << 6) | values[3];
    // Two, three or four symbols give one, two or three bytes, and the mask selects the bits below
    // those bytes, which must be zero. "QQ==" decodes to 0x41, while "QR==" fails on R because its
    // low bits spill past the byte.
    const std::size_t bytes = symbols * 6 / 8;
    if ((bits & (0xFFFFFFu >> (8 * bytes))) != 0) {
        return base::fail(offset_text("Invalid last symbol ", last_symbol, start + symbols - 1));
    }
    append_bytes(out, bits, bytes);
    return {};
}

}  // namespace

// The sum (n + 2) / 3 rounds up to whole groups, so 1 or 3 bytes take 4 chars and 4 bytes take 8.
std::size_t base64_encoded_size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

void base64_encode_into(std::string_view bytes, char* o) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, o += 4) {
        const std::uint32_t bits = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        o[0] = kAlphabet[bits >> 18];
        o[1] = kAlphabet[(bits >> 12) & 0x3F];
        o[2] = kAlphabet[(bits >> 6) & 0x3F];
        o[3] = kAlphabet[bits & 0x3F];
    }
    // One leftover byte gives two symbols plus "==", and two leftover bytes give three symbols
    // plus "="; "M" encodes as "TQ==".
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return;
    std::uint32_t bits = std::uint32_t{in[i]} << 16;
    if (rest == 2) bits |= std::uint32_t{in[i + 1]} << 8;
    o[0] = kAlphabet[bits >> 18];
    o[1] = kAlphabet[(bits >> 12) & 0x3F];
    o[2] = rest == 2 ? kAlphabet[(bits >> 6) & 0x3F] : kPad;
    o[3] = kPad;
}

std::string base64_encode(std::string_view bytes) {
    std::string out(base64_encoded_size(bytes.size()), kPad);
    base64_encode_into(bytes, out.data());
    return out;
}

base::Result<std::string> base64_decode(std::string_view text) {
    const std::size_t remainder = text.size() % 4;
    // A stray trailing byte (typically a line feed) is named before anything else is looked at.
    if (remainder == 1) {
        const char last = text.back();
        if (last != kPad && symbol_value(last) == kInvalid) return invalid_symbol(last, text.size() - 1);
    }
    // Without a remainder, the last four symbols form the tail. A 10-symbol text has quads at 0
    // and 4 and its tail at 8, and an 8-symbol text has a quad at 0 and its tail at 4.
    const std::size_t tail_start =
        remainder != 0 ? text.size() - remainder : (text.size() >= 4 ? text.size() - 4 : 0);
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    for (std::size_t start = 0; start < tail_start; start += 4) {
        if (auto quad = decode_quad(text, start, out); !quad) return tl::unexpected(quad.error());
    }
    if (auto tail = decode_tail(text, tail_start, out); !tail) return tl::unexpected(tail.error());
    return out;
}

}  // namespace lirva::services
