#pragma once
// The framework's script interface for the page: each text runs at document start.
#include <string>

namespace gantry::scripts {

// Defines window.__GANTRY__ with core.invoke and the module namespaces.
const std::string& core_interface();
// Each adds itself to window.__GANTRY__ when that exists.
const std::string& dialog_interface();
const std::string& log_interface();
const std::string& updater_interface();
const std::string& window_state_interface();

}  // namespace gantry::scripts
