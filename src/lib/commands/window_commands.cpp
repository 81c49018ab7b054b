// Window title, title-bar colours and backdrop.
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

}  // namespace lirva::commands
