/*
 * Keeps the page's event subscriptions in one mutex-guarded list and decides which of them an
 * emitted event reaches. Callers parse a target with event_target and register through add, which
 * hands back a fresh id. They later look listeners up by event name alone (of_event) or by name
 * plus target (hearing). Lookups return copies, so callers can use them after the lock is
 * released, and delivery_script turns one listener and a payload into a script for its page.
 */
#include "event_listeners.h"

#include <algorithm>
#include <array>

#include "gantry/args.h"

namespace gantry::modules {
namespace {

constexpr std::array<std::string_view, 6> target_kinds{"Any",    "AnyLabel", "App",
                                                       "Window", "Webview",  "WebviewWindow"};

// Any on either side matches everything, and App matches only App. All other kinds match on equal
// labels alone, so a Window listener for "main" hears a Webview event sent to "main".
bool hears(const EventTarget& listening, const EventTarget& sent) {
    if (listening.kind == "Any" || sent.kind == "Any") return true;
    if (sent.kind == "App" || listening.kind == "App") return sent.kind == listening.kind;
    return listening.label == sent.label;
}

}  // namespace

// Empty names fail. "app:ready" passes, while "app ready" fails on the space.
bool valid_event_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '/' || c == ':' || c == '_';
    });
}

// A bare string means AnyLabel with that label. For Any and App, any given label is ignored; every
// other kind needs a string label, so {"kind": "Window"} alone fails.
base::Result<EventTarget> event_target(const Json& value) {
    if (value.is_string()) return EventTarget{"AnyLabel", value.get<std::string>()};
    constexpr std::string_view wanted = "a label or an object with a kind and a label";
    if (!value.is_object()) return base::fail(invalid_type(value, wanted));
    const auto kind = value.find("kind");
    if (kind == value.end()) return base::fail(invalid_type(value, wanted));
    if (!kind->is_string()) return base::fail(invalid_type(*kind, "a target kind"));
    if (std::find(target_kinds.begin(), target_kinds.end(), kind->get<std::string>()) == target_kinds.end())
        return base::fail(
            invalid_value(*kind, "one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"));
    EventTarget target{kind->get<std::string>(), std::nullopt};
    if (target.kind == "Any" || target.kind == "App") return target;
    const auto label = value.find("label");
    if (label == value.end()) return base::fail(invalid_type(value, wanted));
    if (!label->is_string()) return base::fail(invalid_type(*label, "a string"));
    target.label = label->get<std::string>();
    return target;
}

// Handler 42 reads window['_42'], and the typeof check makes delivery to a page whose callback is
// gone do nothing. The replace handler substitutes invalid UTF-8 instead of letting dump throw.
std::string delivery_script(const Listener& listener, const Json& payload) {
    const Json event{{"event", listener.event}, {"id", listener.id}, {"payload", payload}};
    // Escaped to ASCII, so the script stays valid whatever the payload holds (line separators included).
    return "(function(){var h=window['_" + std::to_string(listener.handler) +
           "'];if(typeof h==='function')h(" + event.dump(-1, ' ', true, Json::error_handler_t::replace) +
           ");})();";
}

std::uint32_t EventListeners::add(std::string event, std::string window, EventTarget target,
                                  std::uint64_t handler) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only increase, so an id is not reused until the 32-bit counter wraps.
    const std::uint32_t id = next_id_++;
    listeners_.push_back(Listener{id, std::move(event), std::move(window), std::move(target), handler});
    return id;
}

void EventListeners::remove(std::string_view event, std::uint32_t id) {
    std::lock_guard lock(mutex_);
    // Both id and event must match, so an id given with the wrong event name removes nothing.
    std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

void EventListeners::remove_window(std::string_view window) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.window == window; });
}

std::vector<Listener> EventListeners::of_event(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::vector<Listener> found;
    std::copy_if(listeners_.begin(), listeners_.end(), std::back_inserter(found),
                 [&](const Listener& l) { return l.event == event; });
    return found;
}

std::vector<Listener> EventListeners::hearing(std::string_view event, const EventTarget& target) const {
    std::lock_guard lock(mutex_);
    std::vector<Listener> found;
    std::copy_if(listeners_.begin(), listeners_.end(), std::back_inserter(found),
                 [&](const Listener& l) { return l.event == event && hears(l.target, target); });
    return found;
}

}  // namespace gantry::modules
