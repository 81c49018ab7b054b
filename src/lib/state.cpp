#include "lib/state.h"

namespace lirva {

services::OpenedQueue OPENED_FILES;
services::PathList SERVE_ALLOW;
std::atomic<bool> LAUNCH_CONTINUE{false};
base::Guarded<std::optional<CrashNoteTarget>> CRASH_NOTE;
services::AdoptedRoot ADOPTED_ROOT;
// Defined before WATCHER so it outlives it: a watch ended at exit may still deliver an error that
// forgets the root.
services::WatchRoot WATCH_ROOT;
services::WatcherSlot WATCHER;
// Defined after both, so its thread, which installs into them, ends first.
services::WatchSetUp WATCH_SET_UP;
std::atomic<bool> SERVER_STARTED{false};
services::TokenSlot SERVE_TOKEN;
std::atomic<bool> AUTH_RUNNING{false};
// Its thread starts with the first request and is joined when the bridge is destroyed.
std::optional<services::NetworkBridge> NETWORK_BRIDGE{std::in_place};

}  // namespace lirva
