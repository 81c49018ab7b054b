/*
 * Holds the framework's setup hook and the command-line hand-over, which second launches reuse
 * through hand_over_arguments.
 */
#include "lib/setup.h"

#include <filesystem>

#include "gantry/process.h"
#include "lib/crash_note.h"
#include "lib/fault_switch.h"
#include "lib/file_server_start.h"
#include "lib/state.h"
#include "lib/taskbar.h"
#include "lib/updates.h"

namespace lirva {
namespace {

// Without a local data folder, no crash note target is recorded. Errors from creating the folder
// are ignored, so the target may point into a folder that does not exist.
void record_crash_note(gantry::App& app) {
    auto folder = app.path().local_data_dir();
    if (!folder) return;
    std::error_code ignored;
    std::filesystem::create_directories(*folder, ignored);
    std::string version = app.context().version.to_string();
    record_crash_note_target(CrashNoteTarget{*folder / "crash.log", std::move(version)});
}

}  // namespace

// LAUNCH_CONTINUE is only ever set here, never cleared. The books are allowed for serving before
// they are queued, so any path the page takes from the queue can already be served.
void hand_over_arguments(const std::vector<std::string>& args) {
    if (services::has_continue_arg(args)) LAUNCH_CONTINUE.exchange(true);
    auto books = services::book_args(args);
    services::allow_opened_files(SERVE_ALLOW, books);
    services::queue_opened_files(OPENED_FILES, std::move(books));
}

base::Result<void> setup_app(gantry::App& app) {
    record_crash_note(app);
    crash_if_switched();
    hand_over_arguments(gantry::process_args());
    // A failed registration returns its error and skips the file server and the taskbar step.
    if (auto registered = register_update_module(app); !registered) return registered;
    start_file_server_once(app.page_origin());
    restore_taskbar_autohide(app);
    return {};
}

}  // namespace lirva
