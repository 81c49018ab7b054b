// Taskbar auto-hide, progress and the jump list.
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

}  // namespace lirva::commands
