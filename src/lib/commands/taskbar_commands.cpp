// Taskbar auto-hide, progress and the jump list.
#include <optional>
#include <string>

#include "desktop/jump_list_task.h"
#include "desktop/taskbar_autohide.h"
#include "lib/commands/bodies.h"
#include "lib/commands/command.h"
#include "lib/desktop_entry.h"
#include "platform/taskbar_state.h"
#include "services/text/utf8_text.h"

namespace lirva::commands {

using gantry::App;
using gantry::ArgDecoder;
using gantry::Invoke;
using gantry::ProgressState;

namespace {

// Compared byte for byte: any other text, "Paused" among them, shows the normal bar.
ProgressState progress_state(const std::optional<std::string>& state) {
    // An absent state never equals a literal, so it falls through to Normal, as does any unlisted
    // text.
    if (state == "none") return ProgressState::None;
    if (state == "indeterminate") return ProgressState::Indeterminate;
    if (state == "paused") return ProgressState::Paused;
    if (state == "error") return ProgressState::Error;
    return ProgressState::Normal;
}

// For example, 250 becomes 100, 40 stays 40, and no value stays none. The type is unsigned, so
// there is no lower bound to clamp.
std::optional<std::uint64_t> clamped(std::optional<std::uint64_t> progress) {
    if (progress && *progress > 100) return 100;
    return progress;
}

// Unicode white space trimmed from both ends; none when nothing else is left.
std::optional<std::string_view> task_title(const std::optional<std::string>& title) {
    // A title that is absent, or white space only, gives none.
    if (!title) return std::nullopt;
    const auto words = services::split_unicode_whitespace(*title);
    if (words.empty()) return std::nullopt;
    // The views point into *title, so the span from the first word's start to the last word's end
    // keeps inner spacing: "  a  b " gives "a  b".
    const char* first = words.front().data();
    return std::string_view(first,
                            static_cast<std::size_t>(words.back().data() + words.back().size() - first));
}

}  // namespace

void taskbar_autohide(App& app, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    // on is required, and a missing or non-flag value rejects.
    const auto on = a.flag("on");
    if (!on) return call.responder.reject_text(on.error().message);
    // The data folder result is passed even when it failed; set_taskbar_autohide then fails with
    // that folder's error.
    auto held = desktop::set_taskbar_autohide(app.path().local_data_dir(), *on, platform::system_taskbar());
    if (!held) return call.responder.reject_text(held.error().message);
    // Resolves with whether the shell now holds the auto-hide.
    call.responder.resolve(*held);
}

void set_taskbar_progress(App& app, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    // Decoded in the order window, progress, state, so an error is reported for the first of
    // these.
    auto args = all_args(calling_window(app, call), a.optional_count("progress"), a.optional_text("state"));
    if (!args) return call.responder.reject_text(args.error().message);
    auto& [window, progress, state] = *args;
    // Before the window sees them, the progress is capped at 100 and the state text is mapped to a
    // ProgressState.
    if (auto shown = window->set_progress_bar(progress_state(state), clamped(progress)); !shown)
        return call.responder.reject_text(shown.error().message);
    call.responder.resolve(nullptr);
}

void set_jump_list(App& app, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    // An absent title is not an error; only a present, non-text title rejects.
    const auto title = a.optional_text("title");
    if (!title) return call.responder.reject_text(title.error().message);
    // The list is keyed by the app's identifier and the installed desktop entry.
    auto list =
        platform::system_jump_list({app.context().identifier, std::string(installed_desktop_entry())});
    // A blank title reaches publish_jump_list as none.
    if (auto published = desktop::publish_jump_list(task_title(*title), *list); !published)
        return call.responder.reject_text(published.error().message);
    call.responder.resolve(nullptr);
}

}  // namespace lirva::commands
