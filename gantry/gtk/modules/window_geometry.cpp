#include "window_geometry.h"

#include <algorithm>

#include "gantry/modules/window_state.h"

namespace gantry::modules {
namespace {

bool has_state(GtkWindow* window, GdkWindowState state) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk_window && (gdk_window_get_state(gdk_window) & state);
}

// A window restored where no monitor is left (one was unplugged) could not be reached by the user.
bool on_some_monitor(const WindowRecord& r) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    const GdkRectangle wanted{r.prev_x, r.prev_y, std::max(int(r.width), 1), std::max(int(r.height), 1)};
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area{};
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        if (gdk_rectangle_intersect(&wanted, &area, nullptr)) return true;
    }
    return false;
}

}  // namespace

WindowRecord capture_record(GtkWindow* window, const WindowRecord& previous) {
    WindowRecord r = previous;
    r.maximized = gtk_window_is_maximized(window);
    r.fullscreen = has_state(window, GDK_WINDOW_STATE_FULLSCREEN);
    r.visible = gtk_widget_get_visible(GTK_WIDGET(window));
    r.decorated = gtk_window_get_decorated(window);
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    r.x = x;
    r.y = y;
    if (!r.maximized && !r.fullscreen) {
        r.width = std::uint32_t(std::max(width, 0));
        r.height = std::uint32_t(std::max(height, 0));
        r.prev_x = x;
        r.prev_y = y;
    } else if (r.width == 0 || r.height == 0) {
        gtk_window_get_default_size(window, &width, &height);
        r.width = std::uint32_t(std::max(width, 0));
        r.height = std::uint32_t(std::max(height, 0));
    }
    return r;
}

void apply_record(GtkWindow* window, const WindowRecord& r, std::uint32_t flags) {
    using namespace state_flags;
    if (flags & DECORATIONS) gtk_window_set_decorated(window, r.decorated);
    if ((flags & SIZE) && r.width > 0 && r.height > 0) gtk_window_resize(window, int(r.width), int(r.height));
    if ((flags & POSITION) && on_some_monitor(r)) gtk_window_move(window, r.prev_x, r.prev_y);
    if (flags & MAXIMIZED) {
        if (r.maximized)
            gtk_window_maximize(window);
        else
            gtk_window_unmaximize(window);
    }
    if (flags & FULLSCREEN) {
        if (r.fullscreen)
            gtk_window_fullscreen(window);
        else
            gtk_window_unfullscreen(window);
    }
    if ((flags & VISIBLE) && r.visible) gtk_widget_show(GTK_WIDGET(window));
}

}  // namespace gantry::modules
