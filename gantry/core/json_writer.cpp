#include "gantry/json_writer.h"

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace gantry {
namespace {

using Json = nlohmann::json;

// The bytes that JSON text must escape inside a string.
constexpr std::array<bool, 256> escaped_bytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['"'] = table['\\'] = true;
    return table;
}();

// Whether any of the 8 bytes in the word needs escaping, tested all at once: a byte below 0x20, or
// equal to '"' or '\\' (the classic "has a zero byte" and "has a byte less than n" tricks).
bool word_needs_escape(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    const auto zero_byte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    return ((word - ones * 0x20) & ~word & highs) | zero_byte(word ^ (ones * '"')) |
           zero_byte(word ^ (ones * '\\'));
}

// The offset of the first byte at or after `from` that needs escaping, else the text's length.
std::size_t next_escaped(std::string_view text, std::size_t from) {
    std::size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word_needs_escape(word)) break;
    }
    for (; i < text.size(); ++i)
        if (escaped_bytes[static_cast<unsigned char>(text[i])]) return i;
    return text.size();
}

void write_escape(unsigned char c, std::string& out) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    constexpr char hex[] = "0123456789abcdef";
    out += "\\u00";
    out += hex[c >> 4];
    out += hex[c & 0xf];
}

// About the length the value is written in, without its escapes: its strings, the punctuation around
// them and a few bytes for each other value.
std::size_t written_size(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return value.get_ref<const std::string&>().size() + 2;
        case Json::value_t::array: {
            std::size_t size = 2;
            for (const auto& item : value) size += written_size(item) + 1;
            return size;
        }
        case Json::value_t::object: {
            std::size_t size = 2;
            for (const auto& [key, item] : value.get_ref<const Json::object_t&>())
                size += key.size() + 4 + written_size(item);
            return size;
        }
        default:
            return 4;
    }
}

}  // namespace

void write_json_string(std::string_view text, std::string& out) {
    // Invalid UTF-8 is rare; nlohmann's own writer decides how each bad sequence is replaced.
    if (!simdjson::validate_utf8(text.data(), text.size())) {
        out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    for (std::size_t run = 0; run < text.size();) {
        const std::size_t at = next_escaped(text, run);
        out.append(text.data() + run, at - run);
        if (at == text.size()) break;
        write_escape(static_cast<unsigned char>(text[at]), out);
        run = at + 1;
    }
    out += '"';
}

void write_json(const Json& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::string:
            write_json_string(value.get_ref<const std::string&>(), out);
            return;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : value) {
                if (!first) out += ',';
                first = false;
                write_json(item, out);
            }
            out += ']';
            return;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) out += ',';
                first = false;
                write_json_string(key, out);
                out += ':';
                write_json(item, out);
            }
            out += '}';
            return;
        }
        default:
            out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

std::string json_text(const Json& value) {
    // Reserved up front with room for some escapes and longer numbers: a large answer whose last few
    // bytes outgrew its buffer would be moved to one twice its size, every page of it faulted in anew.
    const std::size_t size = written_size(value);
    std::string out;
    out.reserve(size + size / 16 + 64);
    write_json(value, out);
    return out;
}

}  // namespace gantry
