#pragma once
// One module per built-in command family.
#include <memory>
#include <string>

#include "gantry/app.h"

namespace gantry::modules {

std::unique_ptr<Plugin> app_module();
std::unique_ptr<Plugin> window_module();
std::unique_ptr<Plugin> path_module();
std::unique_ptr<Plugin> event_module();
// A family this platform lacks: every command is refused at once.
std::unique_ptr<Plugin> unsupported_module(std::string name);

}  // namespace gantry::modules
