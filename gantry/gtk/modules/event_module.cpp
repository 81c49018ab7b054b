/*
 * Serves the page's event commands as a plugin. listen and unlisten edit one EventListeners
 * registry, while emit and emit_to pick the listeners an event reaches and run their delivery
 * scripts on the main thread. invoke decodes the call, dispatches through run, then resolves with
 * the JSON result or rejects with the failure text. When a window is destroyed, every listener
 * registered from it is removed.
 */
#include "core_families.h"
#include "event_listeners.h"
#include "gantry/args.h"

namespace gantry::modules {
namespace {

base::Result<std::string> event_name(const ArgDecoder& args) {
    auto event = args.text("event");
    // A decode failure passes through untouched; only a decoded name that fails valid_event_name
    // becomes a failure of the `event` argument.
    if (event && !valid_event_name(*event))
        return tl::unexpected(args.failure(
            "event",
            invalid_value(Json(*event), "a name of alphanumeric characters, `-`, `/`, `:` and `_`")));
    return event;
}

base::Result<EventTarget> target_arg(const ArgDecoder& args) {
    auto found = args.optional_value("target");
    if (!found) return tl::unexpected(found.error());
    // No target means a default EventTarget of kind Any, which hears and is heard by everything.
    if (!*found) return EventTarget{};
    auto target = event_target(**found);
    if (!target) return tl::unexpected(args.failure("target", target.error().message));
    return target;
}

base::Result<Json> payload_arg(const ArgDecoder& args) {
    auto found = args.optional_value("payload");
    if (!found) return tl::unexpected(found.error());
    // A missing payload is delivered as JSON null.
    return *found ? **found : Json(nullptr);
}

class EventModule final : public Plugin {
  public:
    std::string_view name() const override { return "event"; }

    void on_window_event(App&, Window& window, const WindowEvent& event) override {
        if (event.kind == WindowEventKind::Destroyed) listeners_.remove_window(window.label());
    }

    bool invoke(App& app, std::string_view command, Invoke& call) override {
        auto answer = run(app, command, ArgDecoder(command, call.payload), call.window_label);
        // False only for commands outside this family, and the call is then left unanswered here.
        if (!answer) return false;
        if (*answer)
            call.responder.resolve(**answer);
        else
            call.responder.reject_text(answer->error().message);
        return true;
    }

  private:
    // Nothing for a command of another family.
    std::optional<base::Result<Json>> run(App& app, std::string_view command, const ArgDecoder& args,
                                          const std::string& window) {
        if (command == "listen") return listen(args, window);
        if (command == "unlisten") return unlisten(args);
        if (command == "emit" || command == "emit_to") return emit(app, args, command == "emit_to");
        return std::nullopt;
    }

    base::Result<Json> listen(const ArgDecoder& args, const std::string& window) {
        auto event = event_name(args);
        if (!event) return tl::unexpected(event.error());
        auto target = target_arg(args);
        if (!target) return tl::unexpected(target.error());
        auto handler = args.count("handler");
        if (!handler) return tl::unexpected(handler.error());
        // The new listener's id is the answer; the page passes it back with the event name to
        // unlisten.
        return Json(listeners_.add(std::move(*event), window, std::move(*target), *handler));
    }

    base::Result<Json> unlisten(const ArgDecoder& args) {
        auto event = event_name(args);
        if (!event) return tl::unexpected(event.error());
        auto id = args.u32("eventId");
        if (!id) return tl::unexpected(id.error());
        listeners_.remove(*event, *id);
        return Json(nullptr);
    }

    base::Result<Json> emit(App& app, const ArgDecoder& args, bool targeted) {
        auto event = event_name(args);
        if (!event) return tl::unexpected(event.error());
        auto payload = payload_arg(args);
        if (!payload) return tl::unexpected(payload.error());
        std::vector<Listener> heard;
        if (targeted) {
            // The target is only read for emit_to. Plain emit ignores any given target and reaches
            // every listener of the event.
            auto target = target_arg(args);
            if (!target) return tl::unexpected(target.error());
            heard = listeners_.hearing(*event, *target);
        } else {
            heard = listeners_.of_event(*event);
        }
        deliver(app, std::move(heard), std::move(*payload));
        return Json(nullptr);
    }

    // Scripts run on the main thread; a window that has gone in between is skipped.
    static void deliver(App& app, std::vector<Listener> heard, Json payload) {
        if (heard.empty()) return;
        // heard and payload are moved into the task, so the listeners are a snapshot taken when
        // emit ran. Each window is looked up by label again on the main thread.
        app.run_on_main([&app, heard = std::move(heard), payload = std::move(payload)] {
            for (const auto& listener : heard)
                if (Window* window = app.window(listener.window))
                    window->eval(delivery_script(listener, payload));
        });
    }

    EventListeners listeners_;
};

}  // namespace

std::unique_ptr<Plugin> event_module() { return std::make_unique<EventModule>(); }

}  // namespace gantry::modules
