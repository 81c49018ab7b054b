/*
 * Passes the app's local data folder, which may be absent, together with the system taskbar.
 */
#include "lib/taskbar.h"

#include "desktop/taskbar_autohide.h"
#include "platform/taskbar_state.h"

namespace lirva {

void restore_taskbar_autohide(gantry::App& app) {
    desktop::restore_taskbar_autohide(app.path().local_data_dir(), platform::system_taskbar());
}

}  // namespace lirva
