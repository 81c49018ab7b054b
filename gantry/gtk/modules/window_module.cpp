/*
 * Answers the window family's queries. A fixed table maps each command name to a function over a
 * Query, with a flag saying whether the command needs the GtkWindow that the label names. invoke
 * finds the command, decodes an optional label that defaults to the calling window, and, for
 * monitor_from_point only, decodes x and y; bad arguments are rejected at once. The window lookup
 * and the answer then run on the main thread, where the copied responder resolves or rejects. A
 * command not in the table makes invoke return false.
 */
#include <algorithm>
#include <iterator>

#include "core_families.h"
#include "gantry/args.h"
#include "monitors.h"
#include "window_queries.h"

namespace gantry::modules {
namespace {

// What a query may look at; window, gtk and config are null for a label that names no open window.
struct Query {
    App& app;
    Window* window;
    GtkWindow* gtk;
    const WindowConfig* config;
    // Set only for monitor_from_point; they stay 0 for every other command.
    double x = 0, y = 0;
};

using Answer = Json (*)(const Query&);
struct Command {
    std::string_view name;
    bool about_window;  // needs the window that `label` names
    Answer answer;
};

// Finds the window's definition by label, or gives null when no definition has that label. The
// pointer refers into the app's context.
const WindowConfig* config_of(const App& app, const std::string& label) {
    const auto& windows = app.context().windows;
    const auto it =
        std::find_if(windows.begin(), windows.end(), [&](const WindowConfig& c) { return c.label == label; });
    return it == windows.end() ? nullptr : &*it;
}

// Labels of defined windows that are open now, in definition order; a closed window is left out.
Json all_windows(const Query& q) {
    Json labels = Json::array();
    for (const auto& config : q.app.context().windows)
        if (q.app.window(config.label)) labels.push_back(config.label);
    return labels;
}

// The toggle has no answer of its own, so the page receives null.
Json toggled(const Query& q) {
    toggle_maximize(q.gtk);
    return nullptr;
}

// The settings that GTK does not keep come from the window's definition, which the page cannot change.
bool maximizable(const Query& q) {
    // Both the definition and GTK must allow it; with no definition, GTK's resizable flag decides
    // alone.
    return (!q.config || q.config->maximizable) && gtk_window_get_resizable(q.gtk);
}
// A window with no definition counts as minimizable.
bool minimizable(const Query& q) { return !q.config || q.config->minimizable; }

// Lookup takes the first matching name, so names must be unique. Rows marked false must not read
// window, gtk or config, since these may be null for them. activity_name and scene_identifier
// always answer null here.
const Command commands[] = {
    {"activity_name", false, [](const Query&) { return Json(nullptr); }},
    {"scene_identifier", false, [](const Query&) { return Json(nullptr); }},
    {"available_monitors", false, [](const Query&) { return available_monitors(); }},
    {"primary_monitor", false, [](const Query&) { return primary_monitor(); }},
    {"cursor_position", false, [](const Query&) { return cursor_position(); }},
    {"monitor_from_point", false, [](const Query& q) { return monitor_from_point(q.x, q.y); }},
    {"get_all_windows", false, all_windows},
    {"current_monitor", true, [](const Query& q) { return current_monitor(q.gtk); }},
    {"title", true, [](const Query& q) { return Json(q.window->title()); }},
    {"inner_size", true, [](const Query& q) { return inner_size(q.gtk); }},
    {"outer_size", true, [](const Query& q) { return outer_size(q.gtk); }},
    {"inner_position", true, [](const Query& q) { return inner_position(q.gtk); }},
    {"outer_position", true, [](const Query& q) { return outer_position(q.gtk); }},
    {"scale_factor", true,
     [](const Query& q) { return Json(double(gtk_widget_get_scale_factor(GTK_WIDGET(q.gtk)))); }},
    {"theme", true, [](const Query& q) { return theme(q.gtk); }},
    {"internal_toggle_maximize", true, toggled},
    {"is_always_on_top", true,
     [](const Query& q) { return Json(has_window_state(q.gtk, GDK_WINDOW_STATE_ABOVE)); }},
    {"is_closable", true, [](const Query& q) { return Json(bool(gtk_window_get_deletable(q.gtk))); }},
    {"is_decorated", true, [](const Query& q) { return Json(bool(gtk_window_get_decorated(q.gtk))); }},
    {"is_enabled", true,
     [](const Query& q) { return Json(bool(gtk_widget_is_sensitive(GTK_WIDGET(q.gtk)))); }},
    {"is_focused", true, [](const Query& q) { return Json(bool(gtk_window_is_active(q.gtk))); }},
    {"is_fullscreen", true,
     [](const Query& q) { return Json(has_window_state(q.gtk, GDK_WINDOW_STATE_FULLSCREEN)); }},
    {"is_maximizable", true, [](const Query& q) { return Json(maximizable(q)); }},
    {"is_maximized", true, [](const Query& q) { return Json(bool(gtk_window_is_maximized(q.gtk))); }},
    {"is_minimizable", true, [](const Query& q) { return Json(minimizable(q)); }},
    {"is_minimized", true,
     [](const Query& q) { return Json(has_window_state(q.gtk, GDK_WINDOW_STATE_ICONIFIED)); }},
    {"is_resizable", true, [](const Query& q) { return Json(bool(gtk_window_get_resizable(q.gtk))); }},
    {"is_visible", true,
     [](const Query& q) { return Json(bool(gtk_widget_get_visible(GTK_WIDGET(q.gtk)))); }},
};

GtkWindow* gtk_window_of(Window* window) {
    // A null window, or one without a native handle, gives null.
    if (!window) return nullptr;
    auto handle = window->native_handle();
    return handle ? GTK_WINDOW(*handle) : nullptr;
}

base::Result<Json> run(App& app, const Command& command, const std::string& label, double x, double y) {
    Window* window = app.window(label);
    Query query{app, window, gtk_window_of(window), config_of(app, label), x, y};
    // The check is on gtk, not on window, so a window without a native handle also counts as not
    // found.
    if (command.about_window && !query.gtk) return base::fail("window not found");
    return command.answer(query);
}

// The window named by `label`, else the calling window.
base::Result<std::string> window_label(const ArgDecoder& args, const Invoke& call) {
    auto label = args.optional_text("label");
    if (!label) return tl::unexpected(label.error());
    // A label that is present but malformed rejects; an absent one falls back to the caller's
    // label.
    return label->value_or(call.window_label);
}

class WindowModule final : public Plugin {
  public:
    std::string_view name() const override { return "window"; }

    bool invoke(App& app, std::string_view command, Invoke& call) override {
        const auto* found = std::find_if(std::begin(commands), std::end(commands),
                                         [command](const Command& c) { return c.name == command; });
        if (found == std::end(commands)) return false;
        // The label is decoded for every command, including those that never use it, so a
        // malformed label rejects them too.
        const ArgDecoder args(command, call.payload);
        auto label = window_label(args, call);
        if (!label) {
            call.responder.reject_text(label.error().message);
            return true;
        }
        double x = 0, y = 0;
        // Only this command carries coordinates; the others never read x and y.
        if (command == "monitor_from_point") {
            auto px = args.number("x");
            auto py = args.number("y");
            if (!px || !py) {
                call.responder.reject_text((!px ? px.error() : py.error()).message);
                return true;
            }
            x = *px;
            y = *py;
        }
        // The closure holds its own copies of label, point and responder, so it does not depend on
        // call after invoke returns. found points into the static table and stays valid.
        app.run_on_main([&app, found, label = std::move(*label), x, y, responder = call.responder] {
            auto answer = run(app, *found, label, x, y);
            if (answer)
                responder.resolve(*answer);
            else
                responder.reject_text(answer.error().message);
        });
        // Returns before any answer exists; the responder answers later, from the main thread.
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> window_module() { return std::make_unique<WindowModule>(); }

}  // namespace gantry::modules
