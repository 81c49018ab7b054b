#pragma once
// The framework commands that the page may call: the capability "default" resolved for the window "main".
#include <string>
#include <vector>

#include "gantry/context.h"

namespace lirva::definition {

// The names of the capabilities that apply to the page.
std::vector<std::string> page_capabilities();

// "plugin:<module>|<command>" for each of the 95 granted commands, module by module.
std::vector<std::string> allowed_page_commands();

// Each granted command for the window "main" only. Panics when the window pattern does not compile.
gantry::Acl page_acl();

}  // namespace lirva::definition
