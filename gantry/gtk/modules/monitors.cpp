/*
 * Turns GDK monitor and pointer data into JSON in physical pixels by multiplying desktop
 * coordinates by each monitor's integer scale factor. monitor_json does the conversion for one
 * monitor, and the lookups below choose which monitor to pass it. They give JSON null when there
 * is no display, no realised window, or no matching monitor.
 */
#include "monitors.h"

namespace gantry::modules {
namespace {

Json physical_size(const GdkRectangle& r, int scale) {
    return {{"width", r.width * scale}, {"height", r.height * scale}};
}
Json physical_position(const GdkRectangle& r, int scale) { return {{"x", r.x * scale}, {"y", r.y * scale}}; }

// Tests against the scaled rectangle, half-open on the right and bottom. Example: a 1920-wide
// monitor at x 0 with scale 2 contains x from 0 up to, but not including, 3840.
bool contains(const GdkRectangle& r, int scale, double x, double y) {
    return x >= r.x * scale && x < (r.x + r.width) * scale && y >= r.y * scale &&
           y < (r.y + r.height) * scale;
}

}  // namespace

Json monitor_json(GdkMonitor* monitor) {
    if (!monitor) return nullptr;
    GdkRectangle geometry{}, work{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return {
        {"name", model ? Json(model) : Json(nullptr)},
        {"size", physical_size(geometry, scale)},
        {"position", physical_position(geometry, scale)},
        {"workArea", {{"position", physical_position(work, scale)}, {"size", physical_size(work, scale)}}},
        {"scaleFactor", double(scale)}};
}

Json available_monitors() {
    Json list = Json::array();
    GdkDisplay* display = gdk_display_get_default();
    // The display check sits in the loop condition, so with no default display the list stays
    // empty.
    for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i)
        list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return list;
}

Json primary_monitor() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? monitor_json(gdk_display_get_primary_monitor(display)) : Json(nullptr);
}

Json current_monitor(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    // A window not yet realised has no GdkWindow, so it reports no monitor.
    if (!gdk_window) return nullptr;
    return monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window));
}

Json monitor_from_point(double x, double y) {
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry{};
        gdk_monitor_get_geometry(monitor, &geometry);
        // The point is read as physical pixels and tested against each monitor's own scaled
        // rectangle, in display order. The first match wins.
        if (contains(geometry, gdk_monitor_get_scale_factor(monitor), x, y)) return monitor_json(monitor);
    }
    return nullptr;
}

Json cursor_position() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return nullptr;
    double x = 0, y = 0;
    gdk_device_get_position_double(pointer, nullptr, &x, &y);
    // The monitor is looked up from the unscaled position, and then its scale converts both
    // coordinates. When no monitor is found there, a scale of 1 leaves them unchanged.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, int(x), int(y));
    const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
    return {{"x", x * scale}, {"y", y * scale}};
}

}  // namespace gantry::modules
