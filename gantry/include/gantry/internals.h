#pragma once
#include <string>

namespace gantry::scripts {

// window.__GANTRY_INTERNALS__ with the invoke function; always the first script of every page.
std::string internals(const std::string& window_label, const std::string& channel_origin);

}  // namespace gantry::scripts
