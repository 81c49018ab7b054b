#include "lib/taskbar.h"

namespace lirva {

// The taskbar's auto-hide is not in this build, so no run can have left it on.
void restore_taskbar_autohide(gantry::App&) {}

}  // namespace lirva
