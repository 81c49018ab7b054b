// Window title, title-bar colours and backdrop.
#include "desktop/caption.h"
#include "desktop/window_title.h"
#include "lib/commands/bodies.h"
#include "lib/commands/command.h"
#include "platform/window_attributes.h"

namespace lirva::commands {

using gantry::App;
using gantry::ArgDecoder;
using gantry::Invoke;

namespace {

// The system's own frame may lack an attribute (older systems, window managers that draw their own
// colours); the frame then keeps the system's look and the page is not told.
desktop::AttributeSetter attributes_of(void* window) {
    return [window](platform::WindowAttribute attribute, std::uint32_t value) {
        (void)platform::set_window_attribute(window, attribute, value);
    };
}

void answer(const Invoke& call, const base::Result<void>& done) {
    if (done)
        call.responder.resolve(nullptr);
    else
        call.responder.reject_text(done.error().message);
}

}  // namespace

void set_window_title(App& app, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    auto decoded = all_args(calling_window(app, call), a.text("title"));
    if (!decoded) return call.responder.reject_text(decoded.error().message);
    auto& [window, title] = *decoded;
    answer(call, window->set_title(desktop::window_title(title)));
}

void set_titlebar(App& app, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    auto decoded = all_args(calling_window(app, call), a.text("paper"), a.text("ink"), a.flag("dark"));
    if (!decoded) return call.responder.reject_text(decoded.error().message);
    auto& [window, paper, ink, dark] = *decoded;
    auto handle = window->native_handle();
    if (!handle) return call.responder.reject_text(handle.error().message);
    auto colors = desktop::caption_colors(paper, ink);
    if (!colors) return call.responder.reject_text(colors.error().message);
    desktop::paint_caption(attributes_of(*handle), dark, *colors);
    call.responder.resolve(nullptr);
}

void set_window_backdrop(App& app, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    auto decoded = all_args(calling_window(app, call), a.text("kind"), a.flag("dark"));
    if (!decoded) return call.responder.reject_text(decoded.error().message);
    auto& [window, kind, dark] = *decoded;
    auto effect = desktop::backdrop_effect(kind, dark);
    if (!effect) return call.responder.reject_text(effect.error().message);
    // What the screen cannot show would leave the page unreadable: the window stays opaque and the
    // answer tells the page to paint itself solid.
    const gantry::BackdropSupport support = window->backdrop_support();
    const std::string shown(desktop::backdrop_in_effect(kind, support.see_through, support.materials));
    gantry::Effects effects;
    if (*effect && shown == kind) effects.effects.push_back(**effect);
    auto applied = window->set_effects(effects);
    if (!applied) return call.responder.reject_text(applied.error().message);
    if (effects.effects.empty()) return call.responder.resolve(shown);
    // The material stays applied even when the caption cannot follow it.
    auto handle = window->native_handle();
    if (!handle) return call.responder.reject_text(handle.error().message);
    desktop::release_caption(attributes_of(*handle), dark);
    call.responder.resolve(shown);
}

}  // namespace lirva::commands
