#pragma once
#include "gantry/app.h"

namespace lirva {

// Turns the taskbar's auto-hide off again when an earlier run left it on; silent on every failure.
void restore_taskbar_autohide(gantry::App& app);

}  // namespace lirva
