/*
 * Reads named arguments from a command payload, which holds either JSON or raw bytes. optional is
 * the base lookup: a bytes payload fails, and a non-object payload or a missing or null key gives
 * a null pointer. required turns that null into a missing-key error. The typed readers add type
 * and range checks on top, and each one words its failures through failure with the key and the
 * command name.
 */
#include "module_support.h"

#include <limits>

#include "base/panic.h"

namespace gantry::modules {
namespace {

// Signed and unsigned integers both read as integer. Null and every type the switch does not list
// read as null.
std::string type_name(const Json& v) {
    switch (v.type()) {
        case Json::value_t::boolean:
            return "boolean";
        case Json::value_t::number_unsigned:
        case Json::value_t::number_integer:
            return "integer";
        case Json::value_t::number_float:
            return "floating point";
        case Json::value_t::string:
            return "string";
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "null";
    }
}

}  // namespace

base::Error JsonArgs::failure(std::string_view key, std::string_view detail) const {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command_).append("`: ").append(detail);
    return base::Error{std::move(text)};
}

base::Result<const Json*> JsonArgs::optional(std::string_view key) const {
    if (std::holds_alternative<Bytes>(payload_)) {
        std::string detail = "command ";
        detail.append(command_).append(" expected a value for key ").append(key);
        return tl::unexpected(failure(key, detail + " but the IPC call used a bytes payload"));
    }
    const Json& object = std::get<Json>(payload_);
    // A payload that is not an object, such as a bare array or number, counts as having no keys
    // rather than as an error.
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

base::Result<const Json*> JsonArgs::required(std::string_view key) const {
    auto found = optional(key);
    // found succeeded but holds a null pointer, meaning the key was absent or JSON null. Errors
    // from optional pass through unchanged.
    if (found && !*found) {
        std::string detail = "command ";
        detail.append(command_).append(" missing required key ").append(key);
        return tl::unexpected(failure(key, detail));
    }
    return found;
}

base::Result<std::string> JsonArgs::text(std::string_view key) const {
    auto found = required(key);
    if (!found) return tl::unexpected(found.error());
    if (!(*found)->is_string())
        return tl::unexpected(failure(key, "invalid type: " + type_name(**found) + ", expected a string"));
    return (*found)->get<std::string>();
}

base::Result<std::optional<std::string>> JsonArgs::optional_text(std::string_view key) const {
    auto found = optional(key);
    if (!found) return tl::unexpected(found.error());
    if (!*found) return std::optional<std::string>{};
    if (!(*found)->is_string())
        return tl::unexpected(failure(key, "invalid type: " + type_name(**found) + ", expected a string"));
    return std::optional<std::string>((*found)->get<std::string>());
}

base::Result<double> JsonArgs::number(std::string_view key) const {
    auto found = required(key);
    if (!found) return tl::unexpected(found.error());
    if (!(*found)->is_number())
        return tl::unexpected(failure(key, "invalid type: " + type_name(**found) + ", expected a number"));
    return (*found)->get<double>();
}

base::Result<std::optional<std::uint32_t>> JsonArgs::optional_u32(std::string_view key) const {
    auto found = optional(key);
    if (!found) return tl::unexpected(found.error());
    if (!*found) return std::optional<std::uint32_t>{};
    const Json& v = **found;
    if (!v.is_number_integer())
        return tl::unexpected(failure(key, "invalid type: " + type_name(v) + ", expected u32"));
    // Only a signed integer can be negative, and checking that first keeps the uint64 read below
    // from turning -1 into a huge value. Example: 4294967296 passes the integer check but is above
    // the u32 maximum, so it fails.
    const bool negative = !v.is_number_unsigned() && v.get<std::int64_t>() < 0;
    if (negative || v.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        return tl::unexpected(failure(key, "invalid value: " + v.dump() + ", expected u32"));
    return std::optional<std::uint32_t>(static_cast<std::uint32_t>(v.get<std::uint64_t>()));
}

base::Result<std::uint32_t> JsonArgs::u32(std::string_view key) const {
    // required runs first so that an absent key fails as missing. After that, optional_u32 is
    // certain to hold a value, which the dereference below relies on.
    if (auto found = required(key); !found) return tl::unexpected(found.error());
    auto value = optional_u32(key);
    if (!value) return tl::unexpected(value.error());
    return **value;
}

// A string label wins. An absent or null label falls back to the window the call came from, and a
// label of any other type is an error.
base::Result<std::string> JsonArgs::window_label(const Invoke& call) const {
    auto label = optional_text("label");
    if (!label) return tl::unexpected(label.error());
    return label->value_or(call.window_label);
}

}  // namespace gantry::modules
