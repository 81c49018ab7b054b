#include "gantry/args.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

namespace gantry {
namespace {

// The found-value words follow serde_json's, which page authors already know:
// "null", "boolean `true`", "integer `1`", "floating point `12.5`", "string \"x\"", "map", "sequence".

// Shortest round-trip digits laid out as serde_json prints a float in its errors (the ryu layout):
// plain decimals with ".0" while the point sits within 16 digits, "1e300" or "1.5e-7" beyond.
std::string float_words(double v) {
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    std::array<char, 64> buf{};
    const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific).ptr;
    std::string_view sci(buf.data(), static_cast<std::size_t>(end - buf.data()));
    std::string out;
    if (sci.front() == '-') {
        out = "-";
        sci.remove_prefix(1);
    }
    const auto e_at = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_at))
        if (c != '.') digits += c;
    const int exponent = std::atoi(std::string(sci.substr(e_at + 1)).c_str());
    const int length = static_cast<int>(digits.size());
    const int point = exponent + 1;  // digits[0 .. point) lie before the decimal point
    if (point >= length && point <= 16) {
        out += digits + std::string(point - length, '0') + ".0";
    } else if (point > 0 && point <= 16) {
        out += digits.substr(0, point) + "." + digits.substr(point);
    } else if (point > -5 && point <= 0) {
        out += "0." + std::string(-point, '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (length > 1) out += "." + digits.substr(1);
        out += "e" + std::to_string(point - 1);
    }
    return out;
}

// Code points that a Rust string's debug form writes as \u{…}: controls, separators, format and
// private-use characters, and the common combining marks. Rarer marks and scattered unassigned code
// points are written as they are: a close enough likeness for an error message.
bool shown_escaped(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x00, 0x1f},     {0x7f, 0xa0},       {0xad, 0xad},       {0x300, 0x36f},     {0x483, 0x489},
        {0x600, 0x605},   {0x61c, 0x61c},     {0x6dd, 0x6dd},     {0x70f, 0x70f},     {0x8e2, 0x8e2},
        {0x1680, 0x1680}, {0x180e, 0x180e},   {0x1ab0, 0x1aff},   {0x1dc0, 0x1dff},   {0x2000, 0x200f},
        {0x2028, 0x202f}, {0x205f, 0x2064},   {0x2066, 0x206f},   {0x20d0, 0x20ff},   {0x3000, 0x3000},
        {0xd800, 0xf8ff}, {0xfdd0, 0xfdef},   {0xfe00, 0xfe0f},   {0xfe20, 0xfe2f},   {0xfeff, 0xfeff},
        {0xfff9, 0xfffb}, {0x1d173, 0x1d17a}, {0x40000, 0xdffff}, {0xe0000, 0xe01ef}, {0xf0000, 0x10ffff},
    };
    for (const auto& [low, high] : ranges)
        if (c >= low && c <= high) return true;
    return (c & 0xfffe) == 0xfffe;  // the two noncharacters at the end of every plane
}

// Decodes one UTF-8 sequence at text[i], advancing i; a malformed sequence reads as U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    const int extra = lead >= 0xf8 ? -1 : lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : -1;
    if (extra < 0 || i + extra > text.size()) return U'\uFFFD';
    char32_t c = lead & (0x3f >> extra);
    for (int k = 0; k < extra; ++k) {
        const auto cont = static_cast<unsigned char>(text[i]);
        if ((cont & 0xc0) != 0x80) return U'\uFFFD';
        c = (c << 6) | (cont & 0x3f);
        ++i;
    }
    return c;
}

std::string escaped_code_point(char32_t c) {
    switch (c) {
        case U'\0':
            return "\\0";
        case U'\t':
            return "\\t";
        case U'\r':
            return "\\r";
        case U'\n':
            return "\\n";
        case U'\\':
            return "\\\\";
        case U'"':
            return "\\\"";
        default:
            break;
    }
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), "\\u{%x}", static_cast<unsigned>(c));
    return hex.data();
}

// The text in double quotes, escaped as a Rust string's debug form is.
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = next_code_point(text, i);
        const bool plain = c != U'\uFFFD' || text.substr(start, i - start) == "\xEF\xBF\xBD";
        if (plain && c != U'"' && c != U'\\' && !shown_escaped(c))
            out.append(text.substr(start, i - start));
        else
            out += escaped_code_point(c);
    }
    return out + "\"";
}

std::string found_words(const Json& v) {
    switch (v.type()) {
        case Json::value_t::boolean:
            return v.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + float_words(v.get<double>()) + "`";
        case Json::value_t::string:
            return "string " + debug_quoted(v.get_ref<const std::string&>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::binary:
            return "byte array";
        default:
            return "null";
    }
}

}  // namespace

std::string invalid_type(const Json& found, std::string_view wanted) {
    return "invalid type: " + found_words(found) + ", expected " + std::string(wanted);
}

std::string invalid_value(const Json& found, std::string_view wanted) {
    return "invalid value: " + found_words(found) + ", expected " + std::string(wanted);
}

namespace {

// A conversion answers the value or the bare detail; the caller adds the key and the command.
template <class T>
using Converted = tl::expected<T, std::string>;

Converted<std::string> to_text(const Json& v) {
    if (!v.is_string()) return tl::unexpected(invalid_type(v, "a string"));
    return v.get<std::string>();
}

Converted<bool> to_flag(const Json& v) {
    if (!v.is_boolean()) return tl::unexpected(invalid_type(v, "a boolean"));
    return v.get<bool>();
}

// A negative or too large integer is a value failure; anything else that is not an integer,
// a number with a fraction included, is a type failure.
template <class Unsigned>
Converted<Unsigned> to_unsigned(const Json& v, std::string_view wanted) {
    constexpr auto max = std::numeric_limits<Unsigned>::max();
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > max) return tl::unexpected(invalid_value(v, wanted));
        return static_cast<Unsigned>(n);
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n < 0 || static_cast<std::uint64_t>(n) > max) return tl::unexpected(invalid_value(v, wanted));
        return static_cast<Unsigned>(n);
    }
    return tl::unexpected(invalid_type(v, wanted));
}

Converted<std::uint16_t> to_port(const Json& v) { return to_unsigned<std::uint16_t>(v, "u16"); }

Converted<std::uint64_t> to_count(const Json& v) { return to_unsigned<std::uint64_t>(v, "u64"); }

Converted<std::uint32_t> to_u32(const Json& v) { return to_unsigned<std::uint32_t>(v, "u32"); }

Converted<double> to_number(const Json& v) {
    if (!v.is_number()) return tl::unexpected(invalid_type(v, "f64"));
    return v.get<double>();
}

Converted<const Json*> as_sent(const Json& v) { return &v; }

// Keys come out in byte order, so the first value that is not a string is the one reported.
Converted<TextMap> to_text_map(const Json& v) {
    if (!v.is_object()) return tl::unexpected(invalid_type(v, "a map"));
    TextMap map;
    for (const auto& [key, value] : v.items()) {
        if (!value.is_string()) return tl::unexpected(invalid_type(value, "a string"));
        map.emplace(key, value.get<std::string>());
    }
    return map;
}

tl::unexpected<base::Error> arg_failure(std::string_view command, std::string_view key,
                                        std::string_view detail) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(detail);
    return base::fail(std::move(text));
}

// The value under the key, or null when there is none; raw bytes carry no keys at all.
base::Result<const Json*> lookup(std::string_view command, const Payload& payload, std::string_view key) {
    if (std::holds_alternative<Bytes>(payload)) {
        std::string detail = "command ";
        detail.append(command).append(" expected a value for key ").append(key);
        detail.append(" but the IPC call used a bytes payload");
        return arg_failure(command, key, detail);
    }
    const Json& object = std::get<Json>(payload);
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

template <class T>
base::Result<T> required(std::string_view command, const Payload& payload, std::string_view key,
                         Converted<T> (*convert)(const Json&)) {
    const auto found = lookup(command, payload, key);
    if (!found) return tl::unexpected(found.error());
    if (!*found) {
        std::string detail = "command ";
        detail.append(command).append(" missing required key ").append(key);
        return arg_failure(command, key, detail);
    }
    auto value = convert(**found);
    if (!value) return arg_failure(command, key, value.error());
    return std::move(*value);
}

// Absent and null both mean none.
template <class T>
base::Result<std::optional<T>> optional(std::string_view command, const Payload& payload,
                                        std::string_view key, Converted<T> (*convert)(const Json&)) {
    const auto found = lookup(command, payload, key);
    if (!found) return tl::unexpected(found.error());
    if (!*found || (*found)->is_null()) return std::optional<T>{};
    auto value = convert(**found);
    if (!value) return arg_failure(command, key, value.error());
    return std::optional<T>(std::move(*value));
}

}  // namespace

base::Error ArgDecoder::failure(std::string_view key, std::string_view detail) const {
    return arg_failure(command_, key, detail).value();
}

base::Result<std::string> ArgDecoder::text(std::string_view key) const {
    return required(command_, payload_, key, to_text);
}

base::Result<bool> ArgDecoder::flag(std::string_view key) const {
    return required(command_, payload_, key, to_flag);
}

base::Result<std::uint16_t> ArgDecoder::port(std::string_view key) const {
    return required(command_, payload_, key, to_port);
}

base::Result<std::optional<std::string>> ArgDecoder::optional_text(std::string_view key) const {
    return optional(command_, payload_, key, to_text);
}

base::Result<std::optional<bool>> ArgDecoder::optional_flag(std::string_view key) const {
    return optional(command_, payload_, key, to_flag);
}

base::Result<std::optional<std::uint64_t>> ArgDecoder::optional_count(std::string_view key) const {
    return optional(command_, payload_, key, to_count);
}

base::Result<std::optional<TextMap>> ArgDecoder::optional_text_map(std::string_view key) const {
    return optional(command_, payload_, key, to_text_map);
}

base::Result<double> ArgDecoder::number(std::string_view key) const {
    return required(command_, payload_, key, to_number);
}

base::Result<std::uint32_t> ArgDecoder::u32(std::string_view key) const {
    return required(command_, payload_, key, to_u32);
}

base::Result<std::optional<std::uint32_t>> ArgDecoder::optional_u32(std::string_view key) const {
    return optional(command_, payload_, key, to_u32);
}

base::Result<std::uint64_t> ArgDecoder::count(std::string_view key) const {
    return required(command_, payload_, key, to_count);
}

base::Result<const Json*> ArgDecoder::value(std::string_view key) const {
    return required(command_, payload_, key, as_sent);
}

base::Result<const Json*> ArgDecoder::optional_value(std::string_view key) const {
    auto found = optional(command_, payload_, key, as_sent);
    if (!found) return tl::unexpected(found.error());
    return found->value_or(nullptr);
}

}  // namespace gantry
