#pragma once
// Writes answers as compact JSON text, in the form nlohmann's dump gives (invalid UTF-8 replaced by
// U+FFFD), but copies the clean runs of long strings whole: an answer of many megabytes costs little
// more than copying it once.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace gantry {

void write_json(const nlohmann::json& value, std::string& out);
// A string value, quoted and escaped, for answers written field by field without building a value.
void write_json_string(std::string_view text, std::string& out);

std::string json_text(const nlohmann::json& value);

}  // namespace gantry
