#pragma once
// Decoding of a command's named arguments from the page's JSON object, with the failure texts the
// page sees: "invalid args `key` for command `name`: detail". The shell's commands and the framework's
// modules both decode through it, so the page reads one wording whoever rejects.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace gantry {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
// What a page call carries: one JSON value, or raw bytes.
using Payload = std::variant<Json, Bytes>;

using TextMap = std::map<std::string, std::string>;

class ArgDecoder {
  public:
    ArgDecoder(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}

    base::Result<std::string> text(std::string_view key) const;
    base::Result<bool> flag(std::string_view key) const;
    base::Result<std::uint16_t> port(std::string_view key) const;
    base::Result<std::optional<std::string>> optional_text(std::string_view key) const;
    base::Result<std::optional<bool>> optional_flag(std::string_view key) const;
    base::Result<std::optional<std::uint64_t>> optional_count(std::string_view key) const;
    base::Result<std::optional<TextMap>> optional_text_map(std::string_view key) const;

    // Kinds that only the framework's modules take.
    base::Result<double> number(std::string_view key) const;
    base::Result<std::uint32_t> u32(std::string_view key) const;
    base::Result<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
    base::Result<std::uint64_t> count(std::string_view key) const;
    // The value as sent, for an argument of a shape of its own: required (null is a value here), or
    // optional (absent and null are none, answered as nullptr).
    base::Result<const Json*> value(std::string_view key) const;
    base::Result<const Json*> optional_value(std::string_view key) const;

    // The failure of one key, with a detail worded by invalid_type or invalid_value.
    base::Error failure(std::string_view key, std::string_view detail) const;

  private:
    std::string_view command_;
    const Payload& payload_;
};

// The details of a mismatch: "invalid type: " or "invalid value: ", the value found, ", expected " and
// what was wanted.
std::string invalid_type(const Json& found, std::string_view wanted);
std::string invalid_value(const Json& found, std::string_view wanted);

}  // namespace gantry
