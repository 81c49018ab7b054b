#pragma once
#include "gantry/app.h"

namespace lirva {

// The setup hook: data folder and crash note, the command line's hand-over, the update module, the
// file server and the taskbar left over from an earlier run, in that order.
base::Result<void> setup_app(gantry::App& app);

// Takes the "--continue" action and the book files of one command line (program path first).
void hand_over_arguments(const std::vector<std::string>& args);

}  // namespace lirva
