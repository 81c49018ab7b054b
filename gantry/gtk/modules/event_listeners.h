#pragma once
// The page's event listeners, kept per listening window, and the script that delivers one event.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "gantry/args.h"

namespace gantry::modules {

// Whom a listener hears, or whom an event is sent to. kind: "Any", "AnyLabel", "App", "Window",
// "Webview" or "WebviewWindow"; every kind but "Any" and "App" carries a label.
struct EventTarget {
    std::string kind = "Any";
    std::optional<std::string> label;
};

struct Listener {
    std::uint32_t id = 0;
    std::string event;
    std::string window;  // the window whose page listens
    EventTarget target;
    std::uint64_t handler = 0;  // the page's callback, window['_' + handler]
};

// Event names are made of letters, digits, "-", "/", ":" and "_".
bool valid_event_name(std::string_view name);
// A label text or a {kind, label} object; a mismatch answers the detail of an argument failure.
base::Result<EventTarget> event_target(const Json& value);
// Calls the listener's page callback with {event, id, payload} when the page still has it.
std::string delivery_script(const Listener& listener, const Json& payload);

class EventListeners {
  public:
    std::uint32_t add(std::string event, std::string window, EventTarget target, std::uint64_t handler);
    void remove(std::string_view event, std::uint32_t id);
    void remove_window(std::string_view window);
    // Every listener of the event, whatever it targets.
    std::vector<Listener> of_event(std::string_view event) const;
    // The listeners of the event that hear the target.
    std::vector<Listener> hearing(std::string_view event, const EventTarget& target) const;

  private:
    mutable std::mutex mutex_;
    std::uint32_t next_id_ = 1;
    std::vector<Listener> listeners_;
};

}  // namespace gantry::modules
