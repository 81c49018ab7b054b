#include "lib/window_events.h"

#include "lib/taskbar.h"

namespace lirva {

void on_window_event(gantry::App& app, gantry::Window&, const gantry::WindowEvent& event) {
    if (event.kind == gantry::WindowEventKind::Destroyed) restore_taskbar_autohide(app);
}

}  // namespace lirva
