// Taskbar auto-hide, progress and the jump list.
#include <optional>
#include <string>

#include "desktop/taskbar_autohide.h"
#include "lib/commands/bodies.h"
#include "lib/commands/command.h"
#include "platform/taskbar_state.h"

namespace lirva::commands {

using gantry::App;
using gantry::ArgDecoder;
using gantry::Invoke;
using gantry::ProgressState;

namespace {

// Compared byte for byte: any other text, "Paused" among them, shows the normal bar.
ProgressState progress_state(const std::optional<std::string>& state) {
    if (state == "none") return ProgressState::None;
    if (state == "indeterminate") return ProgressState::Indeterminate;
    if (state == "paused") return ProgressState::Paused;
    if (state == "error") return ProgressState::Error;
    return ProgressState::Normal;
}

std::optional<std::uint64_t> clamped(std::optional<std::uint64_t> progress) {
    if (progress && *progress > 100) return 100;
    return progress;
}

}  // namespace

void taskbar_autohide(App& app, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    const auto on = a.flag("on");
    if (!on) return call.responder.reject_text(on.error().message);
    auto held = desktop::set_taskbar_autohide(app.path().local_data_dir(), *on, platform::system_taskbar());
    if (!held) return call.responder.reject_text(held.error().message);
    call.responder.resolve(*held);
}

void set_taskbar_progress(App& app, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    auto args = all_args(calling_window(app, call), a.optional_count("progress"), a.optional_text("state"));
    if (!args) return call.responder.reject_text(args.error().message);
    auto& [window, progress, state] = *args;
    if (auto shown = window->set_progress_bar(progress_state(state), clamped(progress)); !shown)
        return call.responder.reject_text(shown.error().message);
    call.responder.resolve(nullptr);
}

void set_jump_list(App&, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    const auto title = a.optional_text("title");
    if (!title) return call.responder.reject_text(title.error().message);
    reject_not_built(call);
}

}  // namespace lirva::commands
