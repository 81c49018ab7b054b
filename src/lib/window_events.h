#pragma once
#include "gantry/app.h"

namespace lirva {

// Only the destruction of a window matters to the shell: it gives the taskbar's auto-hide back and
// ends the folder watch.
void on_window_event(gantry::App& app, gantry::Window& window, const gantry::WindowEvent& event);

}  // namespace lirva
