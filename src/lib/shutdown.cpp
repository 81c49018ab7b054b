#include "lib/shutdown.h"

#include "lib/file_server_start.h"
#include "lib/sign_in.h"
#include "lib/state.h"

namespace lirva {

void shut_down_services() {
    // Already ended with its window, unless the loop ended without the window closing.
    services::folder_unwatch(WATCHER, WATCH_ROOT, WATCH_SET_UP);
    // A set-up still walking holds the window's evaluator, which calls into the App.
    WATCH_SET_UP.stop();
    stop_sign_in();
    stop_file_server();
    // Calls still under way are dropped; their promises are rejected into a page that is gone.
    NETWORK_BRIDGE.reset();
}

}  // namespace lirva
