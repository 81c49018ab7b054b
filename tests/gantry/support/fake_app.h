/*
 * An in-memory App for module tests: FakeApp owns the windows made through add_window, resolves
 * folders under one root through FakePaths and hands post_main work to gtk::call_when_idle.
 * add_plugin runs a plugin's initialize against the app and keeps the plugin only when that
 * succeeds, so find_plugin never returns one that failed to start. spin_until drives the default
 * main context so that queued work and later module answers can arrive, with a timeout source that
 * only ends a hung wait.
 */
#pragma once
// An App without a toolkit for module tests: windows that record scripts, folders under a test root,
// and main-thread work queued on the default GLib main context.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gantry/app.h"
#include "idle_call.h"

namespace gantry::test_support {

// Keeps every script passed to eval in scripts, in call order, for tests to read; the title lives
// in memory, native_handle fails, and the other window operations succeed without doing anything.
class FakeWindow : public Window {
  public:
    explicit FakeWindow(std::string label) : label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    std::string title() const override { return title_; }
    base::Result<void> set_title(std::string_view title) override {
        title_ = std::string(title);
        return {};
    }
    base::Result<void> set_focus() override { return {}; }
    base::Result<void> unminimize() override { return {}; }
    void eval(std::string script) override { scripts.push_back(std::move(script)); }
    base::Result<void*> native_handle() const override { return base::fail("no native window in tests"); }
    base::Result<void> set_effects(const Effects&) override { return {}; }
    BackdropSupport backdrop_support() const override { return {true, true}; }
    base::Result<void> set_progress_bar(ProgressState, std::optional<std::uint64_t>) override { return {}; }

    std::vector<std::string> scripts;

  private:
    std::string label_;
    std::string title_;
};

// Both folders hang off the root, e.g. root "/tmp/t" gives "/tmp/t/data" and "/tmp/t/config";
// nothing is created on disk.
class FakePaths final : public PathResolver {
  public:
    explicit FakePaths(std::filesystem::path root) : root_(std::move(root)) {}
    base::Result<std::filesystem::path> local_data_dir() const override { return root_ / "data"; }
    base::Result<std::filesystem::path> config_dir() const override { return root_ / "config"; }

  private:
    std::filesystem::path root_;
};

class FakeApp final : public App {
  public:
    // With the default root every resolved folder lies under "/nonexistent", so a test that writes
    // files must pass a real root.
    explicit FakeApp(Context context, std::filesystem::path root = "/nonexistent")
        : context_(std::move(context)), paths_(std::move(root)) {}

    const Context& context() const override { return context_; }
    // Linear search in insertion order: with duplicate labels the first added window wins; an
    // unknown label gives nullptr.
    Window* window(std::string_view label) override {
        for (auto& w : windows_)
            if (w->label() == label) return w.get();
        return nullptr;
    }
    const PathResolver& path() const override { return paths_; }
    std::string page_origin() const override { return "gantry://localhost"; }
    Runtime& runtime() override { return runtime_; }
    void post_main(std::function<void()> work) override { gtk::call_when_idle(std::move(work)); }
    base::Result<void> add_plugin(std::unique_ptr<Plugin> plugin) override {
        // initialize runs before the plugin is stored; on failure its error goes back to the
        // caller and the unique_ptr destroys the plugin.
        if (auto ready = plugin->initialize(*this); !ready) return ready;
        plugins_.push_back(std::move(plugin));
        return {};
    }
    Plugin* find_plugin(std::string_view name) override {
        for (auto& p : plugins_)
            if (p->name() == name) return p.get();
        return nullptr;
    }
    // Tests must never reach run; the main loop is driven with spin_until instead.
    int run() override { std::abort(); }
    // Records the status instead of ending the process; exit_status stays -1 until this is called.
    void exit(int status) override { exit_status = status; }

    FakeWindow& add_window(std::string label) {
        return add_window(std::make_unique<FakeWindow>(std::move(label)));
    }
    // Accepts subclasses such as GtkTestWindow: unique_ptr<W> converts into the stored
    // unique_ptr<FakeWindow>, so W must derive from FakeWindow. The returned reference stays valid
    // across later additions, because the vector moves only the pointers.
    template <class W>
    W& add_window(std::unique_ptr<W> window) {
        W& added = *window;
        windows_.push_back(std::move(window));
        return added;
    }
    void remove_window(std::string_view label) {
        // Destroys every window with this label; references and pointers handed out for them
        // dangle afterwards.
        std::erase_if(windows_, [label](auto& w) { return w->label() == label; });
    }

    int exit_status = -1;

  private:
    Context context_;
    FakePaths paths_;
    Runtime runtime_;
    std::vector<std::unique_ptr<FakeWindow>> windows_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

inline Context context_with_identifier(std::string identifier) {
    Context context;
    context.identifier = std::move(identifier);
    return context;
}

// Iterates the default main context until done() holds. A guard ends a wait that would otherwise hang
// the suite; it is no timing expectation. Answers done().
inline bool spin_until(const std::function<bool()>& done, unsigned guard_seconds = 60) {
    bool expired = false;
    // The callback writes into expired on this stack frame, so the source must be gone before the
    // function returns: it removes itself by answering G_SOURCE_REMOVE when it fires, and is
    // removed explicitly otherwise.
    const guint guard = g_timeout_add_seconds(
        guard_seconds,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(guard);
    // done() is asked again, so a condition that became true in the same iteration as the guard
    // still counts.
    return done();
}

}  // namespace gantry::test_support
