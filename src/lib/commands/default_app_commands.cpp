// Which book types open with Lirva, and the system's default-apps settings.
#include <nlohmann/json.hpp>

#include "desktop/book_handlers.h"
#include "lib/commands/bodies.h"
#include "lib/commands/command.h"

namespace lirva::commands {

using gantry::App;
using gantry::Invoke;

void default_handler_state(App& app, Invoke& call) {
    // The state is looked up by the app's identifier.
    const desktop::HandlerState state = desktop::handler_state(app.context().identifier);
    nlohmann::ordered_json answer;
    answer["ours"] = state.ours;
    answer["theirs"] = state.theirs;
    // Always true from this body.
    answer["supported"] = true;
    // ordered_json keeps the keys in the order ours, theirs, supported in the raw answer.
    call.responder.resolve_raw(answer.dump());
}

void open_default_apps(App& app, Invoke& call) {
    auto opened = desktop::open_default_apps(app.context().product_name);
    // Success resolves null, and failure rejects with the error's message text.
    if (opened) return call.responder.resolve(nullptr);
    call.responder.reject_text(opened.error().message);
}

}  // namespace lirva::commands
