/*
 * Reads a window's state from GTK into a record and applies a record back to a window. Capture
 * keeps the windowed size and place from the previous record while the window is maximised or full
 * screen. Apply sets decorations first, then the fitted size and position, then the maximised and
 * full-screen state, and last shows the window if asked.
 */
#include "window_geometry.h"

#include <algorithm>

#include "gantry/modules/window_state.h"

namespace gantry::modules {
namespace {

bool has_state(GtkWindow* window, GdkWindowState state) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    // False before the window is realised, because there is no GdkWindow to ask yet.
    return gdk_window && (gdk_window_get_state(gdk_window) & state);
}

Area area_of(const GdkRectangle& r) { return Area{r.x, r.y, r.width, r.height}; }

// The primary monitor first: a saved place on no monitor puts the window there.
std::vector<Monitor> current_monitors() {
    std::vector<Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    // With no display the list is empty, and fit_geometry then gives nothing, so no geometry is
    // applied.
    if (!display) return monitors;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle bounds{}, work{};
        gdk_monitor_get_geometry(monitor, &bounds);
        gdk_monitor_get_workarea(monitor, &work);
        Monitor entry{area_of(bounds), area_of(work)};
        if (monitor == primary)
            monitors.insert(monitors.begin(), entry);
        else
            monitors.push_back(entry);
    }
    return monitors;
}

void apply_geometry(GtkWindow* window, const WindowRecord& r, std::uint32_t flags, MinimumSize minimum) {
    using namespace state_flags;
    // When neither size nor position is asked for, the monitors are never queried.
    if (!(flags & (SIZE | POSITION))) return;
    auto fitted = fit_geometry(r, current_monitors(), minimum);
    if (!fitted) return;
    if (flags & SIZE) gtk_window_resize(window, fitted->width, fitted->height);
    // The size is applied even when the saved place is on no monitor; the position is applied only
    // when it overlapped one.
    if ((flags & POSITION) && fitted->position)
        gtk_window_move(window, fitted->position->x, fitted->position->y);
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
    // x and y always follow the window, while prev_x and prev_y change only below, when the window
    // is windowed.
    r.x = x;
    r.y = y;
    if (!r.maximized && !r.fullscreen) {
        // A negative size from GTK is stored as 0 rather than wrapping to a huge unsigned value.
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

void apply_record(GtkWindow* window, const WindowRecord& r, std::uint32_t flags, MinimumSize minimum) {
    using namespace state_flags;
    if (flags & DECORATIONS) gtk_window_set_decorated(window, r.decorated);
    apply_geometry(window, r, flags, minimum);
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
