#pragma once
// The shell's process-wide state: each item once per process, each behind its own guard.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "base/guarded.h"
#include "services/file_server/serve_token.h"
#include "services/launch/opened_files.h"
#include "services/library_folder/folder_listing.h"
#include "services/library_folder/folder_watch.h"
#include "services/network_bridge/network_bridge.h"

namespace lirva {

struct CrashNoteTarget {
    std::filesystem::path file;
    std::string version;
};

extern services::OpenedQueue OPENED_FILES;
extern services::PathList SERVE_ALLOW;
extern std::atomic<bool> LAUNCH_CONTINUE;
extern base::Guarded<std::optional<CrashNoteTarget>> CRASH_NOTE;
extern services::AdoptedRoot ADOPTED_ROOT;
extern services::WatcherSlot WATCHER;
extern services::WatchRoot WATCH_ROOT;
extern services::WatchSetUp WATCH_SET_UP;
extern std::atomic<bool> SERVER_STARTED;
extern services::TokenSlot SERVE_TOKEN;
extern std::atomic<bool> AUTH_RUNNING;
// Ended at shutdown, once the runtime that makes its requests has drained.
extern std::optional<services::NetworkBridge> NETWORK_BRIDGE;

}  // namespace lirva
