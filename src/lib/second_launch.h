#pragma once
#include <string>
#include <vector>

#include "gantry/app.h"

namespace lirva {

// A second start of the program handed over its command line: park what it brought, bring the
// window forward and tell the page to drain.
void on_second_instance(gantry::App& app, std::vector<std::string> args, std::string cwd);

// The page callback evaluated after every second start.
inline constexpr const char* kTakeOpenedScript = "window.__lirvaTakeOpened && window.__lirvaTakeOpened()";

}  // namespace lirva
