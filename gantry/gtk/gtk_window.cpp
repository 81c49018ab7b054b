/*
 * Wraps a GtkWindow that holds one WebKit view, applies the window config to it, and turns GTK
 * signals into WindowEvents for the sink. The destroy handler clears window_, so every later call
 * returns "window not found" or does nothing. Appearance goes through X11 helpers: the theme
 * variant, the blur behind a see-through window, and the check of whether the screen can show
 * that.
 */
#include "gtk_window.h"

#include <gdk/gdkx.h>

#include "blur_behind.h"
#include "gobject_ptr.h"
#include "launcher_entry.h"

namespace gantry::gtk {
namespace {

// Accepts only tightly packed RGBA of width*height*4 bytes; a 16x16 icon needs 1024. Empty or
// mismatched data gives null, and no icon is set. The pixbuf keeps its own reference to the bytes,
// so the local one is dropped.
GdkPixbuf* icon_pixbuf(const Icon& icon) {
    if (icon.rgba.size() != std::size_t(icon.width) * icon.height * 4 || icon.rgba.empty()) return nullptr;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                  int(icon.height), int(icon.width) * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

// Has effect only on a realized X11 window. Any theme other than Dark is sent as "light", and
// const_cast fits the function's char* parameter.
void set_theme_variant(GtkWindow* window, std::optional<Theme> theme) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
#ifdef GDK_WINDOWING_X11
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window))
        gdk_x11_window_set_theme_variant(gdk_window, const_cast<char*>(theme == Theme::Dark ? "dark" : "light"));
#else
    (void)gdk_window;
    (void)theme;
#endif
}

}  // namespace

// visible_ is kept for show(), which decides there whether the window is shown or only realized.
GtkWebWindow::GtkWebWindow(const WindowConfig& config, std::string app_id, WebKitWebView* webview, const Icon& icon,
                           EventSink events)
    : label_(config.label), app_id_(std::move(app_id)), visible_(config.visible), webview_(webview), events_(std::move(events)) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webview_));
    apply_config(config, icon);
    connect_events();
}

// window_ is already null when the window was destroyed elsewhere, so it is never destroyed twice.
// Destroying it here still fires the destroy signal and a Destroyed event.
GtkWebWindow::~GtkWebWindow() {
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void GtkWebWindow::apply_config(const WindowConfig& c, const Icon& icon) {
    gtk_window_set_title(window_, c.title.c_str());
    gtk_window_set_default_size(window_, int(c.width), int(c.height));
    // Hints are set only when some bound is configured. A missing min side becomes 0 and a missing
    // max side G_MAXINT16, so max_width 800 alone gives a maximum of 800x32767.
    if (c.min_width || c.min_height || c.max_width || c.max_height) {
        GdkGeometry hints{};
        int mask = 0;
        if (c.min_width || c.min_height) {
            hints.min_width = int(c.min_width.value_or(0));
            hints.min_height = int(c.min_height.value_or(0));
            mask |= GDK_HINT_MIN_SIZE;
        }
        if (c.max_width || c.max_height) {
            hints.max_width = int(c.max_width.value_or(G_MAXINT16));
            hints.max_height = int(c.max_height.value_or(G_MAXINT16));
            mask |= GDK_HINT_MAX_SIZE;
        }
        gtk_window_set_geometry_hints(window_, nullptr, &hints, GdkWindowHints(mask));
    }
    // A position needs both coordinates; one alone is ignored.
    if (c.x && c.y) gtk_window_move(window_, int(*c.x), int(*c.y));
    if (c.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window_, c.resizable);
    gtk_window_set_deletable(window_, c.closable);
    gtk_window_set_decorated(window_, c.decorations);
    gtk_window_set_skip_taskbar_hint(window_, c.skip_taskbar);
    gtk_window_set_keep_above(window_, c.always_on_top);
    gtk_window_set_keep_below(window_, c.always_on_bottom);
    gtk_window_set_accept_focus(window_, c.focusable);
    gtk_window_set_focus_on_map(window_, c.focus);
    if (c.visible_on_all_workspaces) gtk_window_stick(window_);
    if (c.maximized) gtk_window_maximize(window_);
    if (c.fullscreen) gtk_window_fullscreen(window_);
    // gtk_window_set_icon keeps its own reference, so the pixbuf from icon_pixbuf is released
    // here.
    if (GdkPixbuf* pixbuf = icon_pixbuf(icon)) {
        gtk_window_set_icon(window_, pixbuf);
        g_object_unref(pixbuf);
    }
    // The RGBA visual is used only when the screen has one. App-paintable keeps GTK from filling
    // the window background, and the view's clear background lets the page's own transparency
    // through.
    if (c.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window_), visual);
        gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(webview_, &clear);
    }
}

void GtkWebWindow::connect_events() {
    using Self = GtkWebWindow;
    // Returning FALSE lets GTK go on to destroy the window, so CloseRequested informs listeners
    // but cannot stop the close.
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, Self* self) -> gboolean {
                         self->emit(WindowEventKind::CloseRequested);
                         return FALSE;
                     }),
                     this);
    // window_ is cleared before the event, so methods called from listeners already return "window
    // not found".
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, Self* self) {
                         self->window_ = nullptr;
                         self->emit(WindowEventKind::Destroyed);
                     }),
                     this);
    // An event fires only when the size or position changed since the last configure. One
    // configure can give both, Resized before Moved.
    g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* e, Self* self) -> gboolean {
                         if (e->width != self->last_width_ || e->height != self->last_height_) {
                             self->last_width_ = e->width;
                             self->last_height_ = e->height;
                             self->emit(WindowEventKind::Resized);
                         }
                         if (e->x != self->last_x_ || e->y != self->last_y_) {
                             self->last_x_ = e->x;
                             self->last_y_ = e->y;
                             self->emit(WindowEventKind::Moved);
                         }
                         return FALSE;
                     }),
                     this);
    // The page (window.close()) or an automation session asks to close: close the window the usual way.
    g_signal_connect(webview_, "close", G_CALLBACK(+[](WebKitWebView*, Self* self) {
                         if (self->window_) gtk_window_close(self->window_);
                     }),
                     this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, Self* self) -> gboolean {
                         self->emit(WindowEventKind::Focused);
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(+[](GObject*, GParamSpec*, Self* self) {
                         self->emit(WindowEventKind::ScaleFactorChanged);
                     }),
                     this);
}

// Does nothing when no sink was given.
void GtkWebWindow::emit(WindowEventKind kind) {
    if (events_) events_(*this, WindowEvent{kind});
}

void GtkWebWindow::load(const std::string& uri) { webkit_web_view_load_uri(webview_, uri.c_str()); }

// A hidden window is still realized, so it has a GdkWindow for the native handle, the theme
// variant and the blur property.
void GtkWebWindow::show() {
    gtk_widget_show(GTK_WIDGET(webview_));
    if (visible_) gtk_widget_show(GTK_WIDGET(window_));
    else gtk_widget_realize(GTK_WIDGET(window_));
}

std::string GtkWebWindow::title() const {
    if (!window_) return {};
    const char* t = gtk_window_get_title(window_);
    return t ? t : "";
}

base::Result<void> GtkWebWindow::set_title(std::string_view title) {
    if (!window_) return base::fail("window not found");
    gtk_window_set_title(window_, std::string(title).c_str());
    return {};
}

base::Result<void> GtkWebWindow::set_focus() {
    if (!window_) return base::fail("window not found");
    gtk_window_present(window_);
    gtk_widget_grab_focus(GTK_WIDGET(webview_));
    return {};
}

base::Result<void> GtkWebWindow::unminimize() {
    if (!window_) return base::fail("window not found");
    gtk_window_deiconify(window_);
    return {};
}

// Runs without a callback, so the script's result and errors are discarded.
void GtkWebWindow::eval(std::string script) {
    if (!window_) return;
    webkit_web_view_evaluate_javascript(webview_, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

// The handle is the GtkWindow pointer itself, not an X window id.
base::Result<void*> GtkWebWindow::native_handle() const {
    if (!window_) return base::fail("window not found");
    return static_cast<void*>(window_);
}

// The theme changes only when one is given. Blur turns on when any effect is listed and off when
// the list is empty.
base::Result<void> GtkWebWindow::set_effects(const Effects& effects) {
    if (!window_) return base::fail("window not found");
    // A material is the compositor's blur behind the see-through window, where it offers one.
    if (effects.theme) set_theme_variant(window_, effects.theme);
    set_blur_behind(window_, !effects.effects.empty());
    return {};
}

// A window shows through only with a visual that has alpha and a compositing manager to blend it;
// without one the screen shows black, or stale pixels, where the page leaves its background out.
BackdropSupport GtkWebWindow::backdrop_support() const {
    if (!window_) return {};
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    GdkVisual* visual = gtk_widget_get_visual(GTK_WIDGET(window_));
    const bool see_through =
        gdk_screen_is_composited(screen) && visual && visual == gdk_screen_get_rgba_visual(screen);
    return {see_through, see_through && compositor_blurs(window_)};
}

// The progress is shown through the launcher entry for app_id_, not through the window itself.
base::Result<void> GtkWebWindow::set_progress_bar(ProgressState state, std::optional<std::uint64_t> progress) {
    if (!window_) return base::fail("window not found");
    return launcher_entry_update(app_id_, state, progress);
}

}  // namespace gantry::gtk
