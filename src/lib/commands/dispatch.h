#pragma once
#include <string_view>

#include "gantry/app.h"

namespace lirva {

// The shell's answer to every page call without the "plugin:" prefix; declines names it does not know.
bool dispatch_command(gantry::App& app, gantry::Invoke& call);

// The command a name selects, by byte length and then exact comparison; for tests.
struct Command;
const Command* select_command(std::string_view name);

}  // namespace lirva
