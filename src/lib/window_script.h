#pragma once
// Scripts from the shell's own threads into a window's page.
#include <string>

#include "gantry/app.h"

namespace lirva {

// Evaluates script in the page of the window labelled `label`, on the main thread; the window is
// looked up only then, so a window closed meanwhile is simply skipped. Never waits.
void eval_in_window(gantry::App& app, std::string label, std::string script);

}  // namespace lirva
