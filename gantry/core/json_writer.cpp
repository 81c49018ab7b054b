#include "gantry/json_writer.h"

#include <simdjson.h>

#include <array>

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

}  // namespace

void write_json_string(std::string_view text, std::string& out) {
    // Invalid UTF-8 is rare; nlohmann's own writer decides how each bad sequence is replaced.
    if (!simdjson::validate_utf8(text.data(), text.size())) {
        out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!escaped_bytes[c]) continue;
        out.append(text.data() + run, i - run);
        write_escape(c, out);
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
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
    std::string out;
    write_json(value, out);
    return out;
}

}  // namespace gantry
