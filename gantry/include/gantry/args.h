#pragma once
// Decoding of a command's named arguments from the page's JSON object, with the failure texts the
// page sees: "invalid args `key` for command `name`: detail".
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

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

private:
    std::string_view command_;
    const Payload& payload_;
};

}  // namespace gantry
