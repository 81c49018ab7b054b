#pragma once
// The framework's application: builder, hooks, windows, modules and the event loop.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/panic.h"
#include "base/result.h"
#include "gantry/context.h"
#include "gantry/invoke.h"
#include "gantry/runtime.h"

namespace gantry {

class App;

enum class WindowEventKind {
    Resized,
    Moved,
    CloseRequested,
    Destroyed,
    Focused,
    ScaleFactorChanged,
    DragDrop,
    ThemeChanged
};

struct WindowEvent {
    WindowEventKind kind;
};

enum class ProgressState { None, Normal, Indeterminate, Paused, Error };

struct Effects {
    std::vector<std::string> effects;  // backdrop materials, e.g. "mica", "acrylic"
    std::optional<Theme> theme;        // the variant the material and caption take
};

// What the screen can show behind a window's page right now.
struct BackdropSupport {
    bool see_through = false;  // a transparent window shows what lies behind it
    bool materials = false;    // the system blurs or tints what lies behind it
};

class Window {
  public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual std::string title() const = 0;
    virtual base::Result<void> set_title(std::string_view title) = 0;
    virtual base::Result<void> set_focus() = 0;
    virtual base::Result<void> unminimize() = 0;
    // Runs a script in the window's page; fire and forget, failures are ignored.
    virtual void eval(std::string script) = 0;
    // The toolkit's window object (a GtkWindow* in the GTK backend).
    virtual base::Result<void*> native_handle() const = 0;
    virtual base::Result<void> set_effects(const Effects& effects) = 0;
    virtual BackdropSupport backdrop_support() const = 0;
    virtual base::Result<void> set_progress_bar(ProgressState state,
                                                std::optional<std::uint64_t> progress) = 0;
};

// The folders the framework derives from the application identifier.
class PathResolver {
  public:
    virtual ~PathResolver() = default;
    virtual base::Result<std::filesystem::path> local_data_dir() const = 0;
    virtual base::Result<std::filesystem::path> config_dir() const = 0;
};

class Plugin {
  public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    // Scripts the page gets at document start.
    virtual std::vector<std::string> init_scripts() const { return {}; }
    // When the application is built (or when registered later from the setup hook).
    virtual base::Result<void> initialize(App&) { return {}; }
    virtual void on_window_created(App&, Window&) {}
    virtual void on_window_event(App&, Window&, const WindowEvent&) {}
    // "plugin:<name>|<command>" after the permission check; false when it has no such command.
    virtual bool invoke(App&, std::string_view command, Invoke& call) {
        (void)call;
        (void)command;
        return false;
    }
};

using SetupHook = std::function<base::Result<void>(App&)>;
using WindowEventListener = std::function<void(App&, Window&, const WindowEvent&)>;
// Answers whether it took the call; a declined call is rejected with "Command <name> not found".
using InvokeHandler = std::function<bool(App&, Invoke&)>;

class App {
  public:
    virtual ~App() = default;
    virtual const Context& context() const = 0;
    virtual Window* window(std::string_view label) = 0;
    virtual const PathResolver& path() const = 0;
    // The origin under which the page is served, e.g. for servers that admit its cross-origin requests.
    virtual std::string page_origin() const = 0;
    virtual Runtime& runtime() = 0;
    // Queues work for the main thread.
    virtual void post_main(std::function<void()> work) = 0;
    // Runs work now when already on the main thread, else queues it there.
    void run_on_main(std::function<void()> work) {
        if (base::on_main_thread())
            work();
        else
            post_main(std::move(work));
    }
    virtual base::Result<void> add_plugin(std::unique_ptr<Plugin> plugin) = 0;
    virtual Plugin* find_plugin(std::string_view name) = 0;
    // Runs the event loop until the last window is gone or exit() is called, then destroys the windows
    // that remain; answers the exit status. The runtime still runs, for the caller's own shutdown.
    virtual int run() = 0;
    virtual void exit(int status) = 0;

    template <class P>
    P* plugin(std::string_view name) {
        return dynamic_cast<P*>(find_plugin(name));
    }
};

class Builder {
  public:
    Builder& plugin(std::unique_ptr<Plugin> plugin);
    Builder& setup(SetupHook hook);
    Builder& on_window_event(WindowEventListener listener);
    Builder& invoke_handler(InvokeHandler handler);
    // Lets a WebDriver session drive the window when the program is started with "--automation".
    Builder& allow_automation(bool allowed);
    // Builds the application on the toolkit backend the program links (gantry/backend.h); modules
    // are initialised here.
    base::Result<std::unique_ptr<App>> build(Context context);

    struct Parts {
        std::vector<std::unique_ptr<Plugin>> plugins;
        SetupHook setup;
        std::vector<WindowEventListener> listeners;
        InvokeHandler invoke;
        bool automation_allowed = false;
    };

  private:
    Parts parts_;
};

}  // namespace gantry
