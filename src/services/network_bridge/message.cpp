/*
 * Checks and lookups on header fields, comparing names exactly as stored, so callers pass the
 * lower-case names the fields hold. is_token and is_header_value test text byte by byte against
 * the allowed character sets.
 */
#include "services/network_bridge/message.h"

#include <algorithm>

namespace lirva::services::bridge {
namespace {

bool is_token_char(char c) {
    // Letters and digits, then the punctuation a token allows.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

bool is_token(std::string_view text) {
    // Empty text is not a token.
    return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

bool is_header_value(std::string_view value) {
    // An empty value passes; CR, LF and every other control byte but tab, and DEL, make it fail.
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

bool names_header(const HeaderFields& fields, std::string_view lower_name) {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const HeaderField& f) { return f.name == lower_name; });
}

void remove_headers(HeaderFields& fields, std::initializer_list<std::string_view> lower_names) {
    // Every field with a listed name goes, repeats included.
    std::erase_if(fields, [&](const HeaderField& field) {
        return std::find(lower_names.begin(), lower_names.end(), field.name) != lower_names.end();
    });
}

const std::string* ResponseHead::first(std::string_view lower_name) const {
    const auto found = std::find_if(fields.begin(), fields.end(),
                                    [&](const HeaderField& f) { return f.name == lower_name; });
    // The first match in arrival order, or nullptr; the pointer lasts only until fields changes.
    return found == fields.end() ? nullptr : &found->value;
}

}  // namespace lirva::services::bridge
