#include "lib/window_events.h"

#include "lib/state.h"
#include "lib/taskbar.h"

namespace lirva {

void on_window_event(gantry::App& app, gantry::Window&, const gantry::WindowEvent& event) {
    if (event.kind != gantry::WindowEventKind::Destroyed) return;
    restore_taskbar_autohide(app);
    // The watch calls into the window and the App; it ends, its threads joined, before either goes.
    services::folder_unwatch(WATCHER, WATCH_ROOT, WATCH_SET_UP);
}

}  // namespace lirva
