// Window title, title-bar colours, backdrop, taskbar, jump list and default apps.
#include "lib/commands/bodies.h"
#include "lib/commands/command.h"

namespace lirva::commands {

using gantry::App;
using gantry::ArgDecoder;
using gantry::Invoke;

namespace {

template <class R>
void after_decoding(const Invoke& call, const R& decoded) {
    if (!decoded) return call.responder.reject_text(decoded.error().message);
    reject_not_built(call);
}

}  // namespace

void set_window_title(App& app, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    after_decoding(call, all_args(calling_window(app, call), a.text("title")));
}

void set_titlebar(App& app, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    after_decoding(call, all_args(calling_window(app, call), a.text("paper"), a.text("ink"), a.flag("dark")));
}

void set_window_backdrop(App& app, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    after_decoding(call, all_args(calling_window(app, call), a.text("kind"), a.flag("dark")));
}

void taskbar_autohide(App&, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    after_decoding(call, a.flag("on"));
}

void set_taskbar_progress(App& app, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    after_decoding(call, all_args(calling_window(app, call), a.optional_count("progress"), a.optional_text("state")));
}

void set_jump_list(App&, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    after_decoding(call, a.optional_text("title"));
}

void default_handler_state(App&, Invoke& call) { reject_not_built(call); }

void open_default_apps(App&, Invoke& call) { reject_not_built(call); }

}  // namespace lirva::commands
