/*
 * Builds and runs the GTK and WebKit backend of App. initialize brings up plugins, GTK, core
 * modules and a web context with the "gantry" asset scheme and "ipc" invoke scheme, in that order.
 * new_webview gives each window its own content manager, with injected scripts and a gantryInvoke
 * message handler. run creates the configured windows and spins gtk_main. Window events fan out to
 * plugins, core modules and listeners; the last window destroyed ends the loop.
 */
#include "gtk_app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/panic.h"
#include "gantry/backend.h"
#include "gantry/internals.h"
#include "gantry/modules/core_modules.h"
#include "gobject_ptr.h"
#include "idle_call.h"
#include "invoke_channel.h"
#include "xdg_environment.h"

namespace gantry {

// The app is constructed, then initialized; if initialize fails, its error is returned and the
// half-built app is destroyed here.
base::Result<std::unique_ptr<App>> build_backend_app(Context context, Builder::Parts parts, bool automation) {
    auto app = std::make_unique<gtk::GtkApp>(std::move(context), std::move(parts), automation);
    if (auto ready = app->initialize(); !ready) return tl::unexpected(ready.error());
    return std::unique_ptr<App>(std::move(app));
}

namespace gtk {

// Members are initialized in their declaration order, so paths_ and router_ already see the
// moved-in context_ and parts_. The router's lambda looks plugins up at call time, so it also
// finds plugins added later.
GtkApp::GtkApp(Context context, Builder::Parts parts, bool automation)
    : context_(std::move(context)),
      parts_(std::move(parts)),
      automation_(automation),
      paths_(context_.identifier),
      core_modules_(modules::core_modules()),
      router_(context_.acl, parts_.invoke, [this](std::string_view name) { return find_plugin(name); }) {}

// The runtime goes first: a task still running may call into the windows and modules.
GtkApp::~GtkApp() {
    runtime_.shutdown();
    windows_.clear();
}

base::Result<void> GtkApp::initialize() {
    base::mark_main_thread();
    keep_large_blocks_for_reuse();
    ignore_relative_xdg_homes();
    // Set before the display opens and before any window exists.
    g_set_prgname(context_.identifier.c_str());
    g_set_application_name(context_.product_name.c_str());
    // Modules first: a later start hands over and ends there, with no need of the display.
    for (auto& plugin : parts_.plugins)
        if (auto ready = plugin->initialize(*this); !ready) return ready;
    // gtk_init_check reports a display that cannot be opened as false instead of exiting the
    // process.
    if (!gtk_init_check(nullptr, nullptr)) return base::fail("cannot open the display");
    // Unlike plugins, core modules start only once GTK is up. The first failure stops
    // initialization, and later modules are left uninitialized.
    for (auto& module : core_modules_)
        if (auto ready = module->initialize(*this); !ready) return ready;
    // webkit_web_context_new returns a new reference, which GRef takes over without adding one.
    web_context_ = GRef<WebKitWebContext>::adopt(webkit_web_context_new());
    register_schemes();
    if (automation_) enable_automation();
    return {};
}

void GtkApp::register_schemes() {
    using Handler = void (GtkApp::*)(WebKitURISchemeRequest*);
    auto reg = [this](const char* scheme, Handler handler) {
        auto* bound = new std::pair<GtkApp*, Handler>(this, handler);
        webkit_web_context_register_uri_scheme(
            web_context_.get(), scheme,
            [](WebKitURISchemeRequest* request, gpointer data) {
                auto* b = static_cast<std::pair<GtkApp*, Handler>*>(data);
                (b->first->*b->second)(request);
            },
            bound, [](gpointer data) { delete static_cast<std::pair<GtkApp*, Handler>*>(data); });
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    };
    reg("gantry", &GtkApp::handle_asset);
    reg("ipc", &GtkApp::handle_invoke);
}

// When a session starts, it is told the product name and version from the context. Its requests
// for a new view are answered with the first window's view, or null when there are no windows.
void GtkApp::enable_automation() {
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(
        web_context_.get(), "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, GtkApp* self) {
            WebKitApplicationInfo* info = webkit_application_info_new();
            webkit_application_info_set_name(info, self->context_.product_name.c_str());
            const auto& v = self->context_.version;
            webkit_application_info_set_version(info, guint64(v.major), guint64(v.minor), guint64(v.patch));
            webkit_automation_session_set_application_info(session, info);
            webkit_application_info_unref(info);
            g_signal_connect(session, "create-web-view",
                             G_CALLBACK(+[](WebKitAutomationSession*, GtkApp* app) -> WebKitWebView* {
                                 return app->windows_.empty() ? nullptr : app->windows_.front()->webview();
                             }),
                             self);
        }),
        this);
}

WebKitWebView* GtkApp::new_webview(const WindowConfig& config) {
    auto content = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // Scripts run in this order: the internals script for this label and ipc base URL, then plugin
    // scripts, then the context's script interface. Only plugins present now contribute, so a
    // plugin added later affects only views created after it.
    std::vector<std::string> scripts{scripts::internals(config.label, "ipc://localhost/")};
    for (const auto& plugin : parts_.plugins)
        for (auto& s : plugin->init_scripts()) scripts.push_back(std::move(s));
    for (const auto& s : context_.script_interface) scripts.push_back(s);
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "gantryInvoke",
                                                                           nullptr);
    // The signal detail must match the handler name registered above. Returning TRUE tells WebKit
    // that the handler took the reply.
    g_signal_connect(content.get(), "script-message-with-reply-received::gantryInvoke",
                     G_CALLBACK(+[](WebKitUserContentManager* manager, JSCValue* value,
                                    WebKitScriptMessageReply* reply, GtkApp* self) -> gboolean {
                         self->handle_invoke_message(manager, value, reply);
                         return TRUE;
                     }),
                     this);
    for (const auto& source : scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
        webkit_user_script_unref(script);
    }
    auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), !config.javascript_disabled);
    // Developer extras are on only under automation. A user agent is set only when the config
    // names one.
    webkit_settings_set_enable_developer_extras(settings.get(), automation_);
    webkit_settings_set_javascript_can_access_clipboard(settings.get(), TRUE);
    if (config.user_agent) webkit_settings_set_user_agent(settings.get(), config.user_agent->c_str());
    // web-context, user-content-manager and is-controlled-by-automation can only be given at
    // construction, hence g_object_new. The local GRefs drop their references on return, while the
    // view keeps its own.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "user-content-manager", content.get(),
        "settings", settings.get(), "is-controlled-by-automation", gboolean(automation_), nullptr));
    // A page that loads anew never fetches the answers streamed to the page before it.
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, GtkApp* self) {
                         if (event != WEBKIT_LOAD_STARTED) return;
                         // window_for returns null for a view whose window is already destroyed,
                         // and nothing is dropped then.
                         if (GtkWebWindow* window = self->window_for(v))
                             self->held_answers_.drop_window(window->label());
                     }),
                     this);
    // The view is a floating widget; the window's container takes it when GtkWebWindow adds it.
    return view;
}

void GtkApp::create_windows() {
    for (const auto& config : context_.windows) {
        // Configs with create false are skipped here.
        if (!config.create) continue;
        auto window = std::make_unique<GtkWebWindow>(
            config, context_.identifier, new_webview(config), context_.default_window_icon,
            [this](GtkWebWindow& w, const WindowEvent& e) { on_window_event(w, e); });
        GtkWebWindow& created = *window;
        windows_.push_back(std::move(window));
        for (auto& plugin : parts_.plugins) plugin->on_window_created(*this, created);
        created.show();
        created.load(std::string(kOrigin) + "/" + config.url);
    }
}

void GtkApp::on_window_event(GtkWebWindow& window, const WindowEvent& event) {
    // Every event goes to plugins first, then core modules, then listeners.
    for (auto& plugin : parts_.plugins) plugin->on_window_event(*this, window, event);
    for (auto& module : core_modules_) module->on_window_event(*this, window, event);
    for (auto& listener : parts_.listeners) listener(*this, window, event);
    if (event.kind == WindowEventKind::Destroyed) {
        held_answers_.drop_window(window.label());
        // Destroyed windows stay in windows_, so "all gone" means all of them are marked
        // destroyed. The level check skips gtk_main_quit when no main loop is running, as during
        // the clear after run.
        bool all_gone = std::all_of(windows_.begin(), windows_.end(), [](auto& w) { return w->destroyed(); });
        if (all_gone && gtk_main_level() > 0) gtk_main_quit();
    }
}

Window* GtkApp::window(std::string_view label) {
    // Returns the first live window with the label and skips destroyed ones still held in
    // windows_.
    for (auto& w : windows_)
        if (w->label() == label && !w->destroyed()) return w.get();
    return nullptr;
}

GtkWebWindow* GtkApp::window_for(WebKitWebView* view) {
    for (auto& w : windows_)
        if (w->webview() == view && !w->destroyed()) return w.get();
    return nullptr;
}

// Each view has its own content manager from new_webview, so the manager identifies the window
// that sent an invoke message.
GtkWebWindow* GtkApp::window_for_content(WebKitUserContentManager* content) {
    for (auto& w : windows_)
        if (!w->destroyed() && webkit_web_view_get_user_content_manager(w->webview()) == content)
            return w.get();
    return nullptr;
}

void GtkApp::post_main(std::function<void()> work) { call_when_idle(std::move(work)); }

// The plugin is stored only after it initializes; a plugin that fails to initialize is dropped
// with the error returned.
base::Result<void> GtkApp::add_plugin(std::unique_ptr<Plugin> plugin) {
    if (auto ready = plugin->initialize(*this); !ready) return ready;
    parts_.plugins.push_back(std::move(plugin));
    return {};
}

// Plugins are searched before core modules, so a plugin with a core module's name shadows it.
Plugin* GtkApp::find_plugin(std::string_view name) {
    for (auto& p : parts_.plugins)
        if (p->name() == name) return p.get();
    for (auto& m : core_modules_)
        if (m->name() == name) return m.get();
    return nullptr;
}

// A failing setup panics instead of returning. gtk_main blocks until exit() or the last window's
// destruction calls gtk_main_quit, and run then returns exit_status_, which is 0 unless exit set
// it.
int GtkApp::run() {
    if (parts_.setup) {
        if (auto ready = parts_.setup(*this); !ready)
            base::panic("Failed to setup app: " + ready.error().message);
    }
    create_windows();
    gtk_main();
    // Windows left by exit() go now, while the application is whole, so their listeners still run.
    windows_.clear();
    return exit_status_;
}

void GtkApp::exit(int status) {
    exit_status_ = status;
    gtk_main_quit();
}

}  // namespace gtk
}  // namespace gantry
