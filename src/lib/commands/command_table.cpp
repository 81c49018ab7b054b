/*
 * Maps a page call's command name to its body and runs it. select_command rejects names outside
 * the table's length range, then matches by length and bytes. dispatch_command runs Sync bodies on
 * the calling thread and Task bodies on the app runtime, both under catch_panic tagged with the
 * command's name. calling_window is the check that bodies share, that the calling webview belongs
 * to a window.
 */
#include <array>
#include <string>

#include "base/panic.h"
#include "lib/commands/bodies.h"
#include "lib/commands/command.h"
#include "lib/commands/dispatch.h"

namespace lirva {
namespace {

using namespace commands;

// Grouped by name length, in the order names of one length are compared.
constexpr std::array<Command, 23> kCommands{{
    {"data_dir", Runs::Sync, data_dir},
    {"open_auth", Runs::Sync, open_auth},
    {"folder_pick", Runs::Task, folder_pick},
    {"folder_list", Runs::Sync, folder_list},
    {"opds_request", Runs::Task, opds_request},
    {"set_titlebar", Runs::Sync, set_titlebar},
    {"check_update", Runs::Task, check_update},
    {"folder_adopt", Runs::Sync, folder_adopt},
    {"folder_watch", Runs::Sync, folder_watch},
    {"set_jump_list", Runs::Sync, set_jump_list},
    {"install_update", Runs::Task, install_update},
    {"folder_unwatch", Runs::Sync, folder_unwatch},
    {"taskbar_autohide", Runs::Sync, taskbar_autohide},
    {"set_window_title", Runs::Sync, set_window_title},
    {"take_crash_report", Runs::Sync, take_crash_report},
    {"folder_serve_base", Runs::Sync, folder_serve_base},
    {"take_opened_files", Runs::Sync, take_opened_files},
    {"open_default_apps", Runs::Sync, open_default_apps},
    {"take_launch_action", Runs::Sync, take_launch_action},
    {"clear_opened_files", Runs::Sync, clear_opened_files},
    {"set_window_backdrop", Runs::Sync, set_window_backdrop},
    {"set_taskbar_progress", Runs::Sync, set_taskbar_progress},
    {"default_handler_state", Runs::Sync, default_handler_state},
}};

// These must match the table: "data_dir" has 8 bytes and "default_handler_state" has 21. A new
// name outside this range would never be selected.
constexpr std::size_t kShortest = 8, kLongest = 21;

}  // namespace

const Command* select_command(std::string_view name) {
    // For example, "dir" (3 bytes) returns null without scanning the table.
    if (name.size() < kShortest || name.size() > kLongest) return nullptr;
    for (const auto& command : kCommands)
        if (command.name.size() == name.size() && command.name == name) return &command;
    return nullptr;
}

bool dispatch_command(gantry::App& app, gantry::Invoke& call) {
    const Command* command = select_command(call.command);
    // False tells the caller the name is unknown, and the call is left unanswered here.
    if (!command) return false;
    // A panic from an exception inside a command is placed at the command, not at the catch.
    std::string place = "command " + std::string(command->name);
    if (command->runs == Runs::Sync) {
        // The body runs before this returns, while place is still alive on this stack.
        base::catch_panic([&] { command->body(app, call); }, base::Location{place.c_str(), 0});
        return true;
    }
    // The task outlives this call, so call and place are moved into it, and place's c_str stays
    // valid while the body runs. app is captured by reference, so the App must outlive every
    // spawned task.
    app.runtime().spawn(
        [&app, body = command->body, call = std::move(call), place = std::move(place)]() mutable {
            base::catch_panic([&] { body(app, call); }, base::Location{place.c_str(), 0});
        });
    return true;
}

base::Result<gantry::Window*> calling_window(gantry::App& app, const gantry::Invoke& call) {
    // The same message covers a webview without a window and a label that names no window.
    if (!call.webview_has_window) return base::fail("current webview is not a WebviewWindow");
    gantry::Window* window = app.window(call.window_label);
    if (!window) return base::fail("current webview is not a WebviewWindow");
    return window;
}

}  // namespace lirva
