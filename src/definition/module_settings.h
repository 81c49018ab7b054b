#pragma once
#include <nlohmann/json.hpp>

namespace lirva::definition {

// Settings of the framework's modules by module name; only the update module has any.
nlohmann::ordered_json module_settings();

}  // namespace lirva::definition
