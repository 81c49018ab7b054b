/*
 * Declares GtkApp, the GTK and WebKit implementation of App. It owns the context, plugins, core
 * modules, runtime, invoke router, held answers, web context and windows. Pages load from kOrigin
 * and call back through the ipc scheme or the gantryInvoke script message.
 */
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gantry/app.h"
#include "gantry/invoke_router.h"
#include "gobject_ptr.h"
#include "gtk_window.h"
#include "held_answers.h"
#include "xdg_paths.h"

namespace gantry::gtk {

class GtkApp final : public App {
  public:
    GtkApp(Context context, Builder::Parts parts, bool automation);
    ~GtkApp() override;

    base::Result<void> initialize();

    const Context& context() const override { return context_; }
    Window* window(std::string_view label) override;
    const PathResolver& path() const override { return paths_; }
    std::string page_origin() const override { return kOrigin; }
    Runtime& runtime() override { return runtime_; }
    void post_main(std::function<void()> work) override;
    base::Result<void> add_plugin(std::unique_ptr<Plugin> plugin) override;
    Plugin* find_plugin(std::string_view name) override;
    int run() override;
    void exit(int status) override;

    // The page's origin under the asset scheme.
    static constexpr const char* kOrigin = "gantry://localhost";

  private:
    void register_schemes();
    void create_windows();
    WebKitWebView* new_webview(const WindowConfig& config);
    GtkWebWindow* window_for(WebKitWebView* view);
    void on_window_event(GtkWebWindow& window, const WindowEvent& event);
    void handle_asset(WebKitURISchemeRequest* request);
    void handle_invoke(WebKitURISchemeRequest* request);
    // The page fetches a streamed answer by its ticket: each fetch gets the next piece of its bytes,
    // the last the ending.
    void send_held_answer(WebKitURISchemeRequest* request, std::uint64_t ticket, const std::string& label);
    void send_answer_piece(WebKitURISchemeRequest* request, std::uint64_t ticket, const std::string& label);
    void handle_invoke_message(WebKitUserContentManager* content, JSCValue* value,
                               WebKitScriptMessageReply* reply);
    GtkWebWindow* window_for_content(WebKitUserContentManager* content);
    void enable_automation();

    Context context_;
    Builder::Parts parts_;
    bool automation_;
    // Returned by run; it stays 0 unless exit sets it.
    int exit_status_ = 0;
    // Declared after context_ because the constructor builds it from context_.identifier.
    XdgPaths paths_;
    Runtime runtime_;
    std::vector<std::unique_ptr<Plugin>> core_modules_;
    // Built from context_.acl and parts_.invoke, so it must stay declared after both.
    InvokeRouter router_;
    // Streamed answers held per window label, dropped when that window starts a new load or is
    // destroyed.
    HeldAnswers held_answers_;
    GRef<WebKitWebContext> web_context_;
    // Declared last, so it is destroyed before the other members; the destructor still clears it
    // explicitly, after the runtime shuts down.
    std::vector<std::unique_ptr<GtkWebWindow>> windows_;
};

}  // namespace gantry::gtk
