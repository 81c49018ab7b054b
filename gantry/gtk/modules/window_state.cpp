/*
 * Keeps windows' size, place and state across runs. At initialisation it loads the state file into
 * a shared store and registers the store to be saved at exit. When a window is created, its kept
 * record is applied and its configure and state events are tracked, which keeps the record
 * current. A close request captures the window with the plugin's flags and saves; destruction only
 * saves. The page can ask for the file name, restore one window with chosen flags, or capture
 * every open window with chosen flags and save; the last two run on the main thread.
 */
#include "gantry/modules/window_state.h"

#include "gantry/args.h"
#include "gobject_ptr.h"
#include "window_geometry.h"
#include "window_state_store.h"

namespace gantry::modules {
namespace {

GtkWindow* gtk_window_of(Window& window) {
    auto handle = window.native_handle();
    return handle ? GTK_WINDOW(*handle) : nullptr;
}

// Follows a window's geometry as it changes, so the record is current when the window is gone.
void track(GtkWindow* window, std::string label, std::shared_ptr<WindowStateStore> store) {
    // Each signal gets its own Tracker, but both share one store, so both refresh the same record.
    struct Tracker {
        std::string label;
        std::shared_ptr<WindowStateStore> store;
        void refresh(GtkWindow* w) const {
            // The previous record is passed so that a maximised or full-screen window keeps its
            // windowed geometry. With no flags given, update uses the store's default flags.
            store->update(label, capture_record(w, store->get(label).value_or(WindowRecord{})));
        }
    };
    gtk::connect_signal(
        window, "configure-event",
        +[](GtkWindow* w, GdkEvent*, Tracker* t) -> gboolean {
            t->refresh(w);
            // Returning FALSE lets other handlers and GTK's default handling still see the event.
            return FALSE;
        },
        Tracker{label, store});
    gtk::connect_signal(
        window, "window-state-event",
        +[](GtkWindow* w, GdkEvent*, Tracker* t) -> gboolean {
            t->refresh(w);
            return FALSE;
        },
        Tracker{std::move(label), std::move(store)});
}

// The smallest size the definition allows the window; a restored size never goes below it.
MinimumSize minimum_of(const App& app, std::string_view label) {
    for (const auto& config : app.context().windows)
        if (config.label == label)
            return MinimumSize{int(config.min_width.value_or(0)), int(config.min_height.value_or(0))};
    // An undefined label, or a definition without minimums, gives a lower bound of 0.
    return {};
}

class WindowState final : public Plugin {
  public:
    WindowState(std::string file_name, std::uint32_t flags)
        : file_name_(std::move(file_name)), flags_(flags) {}

    std::string_view name() const override { return "window-state"; }

    base::Result<void> initialize(App& app) override {
        auto dir = app.path().config_dir();
        // With no config directory the path is empty, and the store then neither loads nor saves.
        store_ =
            std::make_shared<WindowStateStore>(dir ? *dir / file_name_ : std::filesystem::path(), flags_);
        store_->load();
        // The store is held weakly in the exit list, so exit saving skips it once it has gone.
        save_at_exit(store_);
        return {};
    }

    void on_window_created(App& app, Window& window) override {
        GtkWindow* gtk_window = gtk_window_of(window);
        if (!gtk_window) return;
        // Only a window with a kept record is restored, using the plugin's own flags; every window
        // is tracked either way.
        if (auto record = store_->get(window.label()))
            apply_record(gtk_window, *record, flags_, minimum_of(app, window.label()));
        track(gtk_window, window.label(), store_);
    }

    void on_window_event(App&, Window& window, const WindowEvent& event) override {
        if (event.kind == WindowEventKind::CloseRequested) {
            // Captures with the default flags before the window goes, then writes the file. Save
            // errors are dropped here.
            capture(window, std::nullopt);
            (void)store_->save();
        } else if (event.kind == WindowEventKind::Destroyed) {
            (void)store_->save();
        }
    }

    bool invoke(App& app, std::string_view command, Invoke& call) override {
        if (command == "filename") {
            call.responder.resolve(file_name_);
        } else if (command == "restore_state") {
            restore_command(app, call);
        } else if (command == "save_window_state") {
            save_command(app, call);
        } else {
            return false;
        }
        return true;
    }

  private:
    void capture(Window& window, std::optional<std::uint32_t> flags) {
        // A window without a native handle is not captured. nullopt flags mean the store's default
        // flags.
        if (GtkWindow* w = gtk_window_of(window))
            store_->update(window.label(),
                           capture_record(w, store_->get(window.label()).value_or(WindowRecord{})), flags);
    }

    void restore_command(App& app, Invoke& call) {
        const ArgDecoder args("restore_state", call.payload);
        auto label = args.text("label");
        auto flags = args.u32("flags");
        if (!label || !flags)
            return call.responder.reject_text((!label ? label.error() : flags.error()).message);
        // this is captured, so the plugin must outlive any work still queued for the main thread.
        app.run_on_main([this, &app, label = *label, flags = *flags, responder = call.responder] {
            Window* window = app.window(label);
            GtkWindow* w = window ? gtk_window_of(*window) : nullptr;
            if (!w) return responder.reject_text("window not found");
            // Resolves even when no record is kept, in which case nothing is applied.
            if (auto record = store_->get(label)) apply_record(w, *record, flags, minimum_of(app, label));
            responder.resolve(nullptr);
        });
    }

    void save_command(App& app, Invoke& call) {
        auto flags = ArgDecoder("save_window_state", call.payload).u32("flags");
        if (!flags) return call.responder.reject_text(flags.error().message);
        app.run_on_main([this, &app, flags = *flags, responder = call.responder] {
            // Only defined windows that are open now are captured, each with the flags from the
            // call.
            for (const auto& config : app.context().windows)
                if (Window* window = app.window(config.label)) capture(*window, flags);
            // If no record changed, save does nothing and the command still resolves.
            auto saved = store_->save();
            if (!saved) return responder.reject_text(saved.error().message);
            responder.resolve(nullptr);
        });
    }

    std::string file_name_;
    std::uint32_t flags_;
    std::shared_ptr<WindowStateStore> store_;
};

}  // namespace

std::unique_ptr<Plugin> window_state(std::string file_name, std::uint32_t flags) {
    return std::make_unique<WindowState>(std::move(file_name), flags);
}

}  // namespace gantry::modules
