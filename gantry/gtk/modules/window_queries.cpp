/*
 * Reads sizes, positions, theme and window state from a GtkWindow for the window family. Every
 * size and position is multiplied by the widget's scale factor. Outer values come from the window
 * manager's frame once the window is realised, and from GTK's own position and size before that.
 */
#include "window_queries.h"

#include <cctype>
#include <string>

#include "gobject_ptr.h"

namespace gantry::modules {
namespace {

int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

Json size_json(int width, int height, int scale) {
    // An 800 by 600 window at scale 2 reports 1600 by 1200.
    return {{"width", width * scale}, {"height", height * scale}};
}
Json position_json(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

// The frame the window manager draws around the window, with the window in it; before the window
// is realised only the position it asked for is known.
GdkRectangle frame_of(GtkWindow* window) {
    GdkRectangle frame{};
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window))) {
        gdk_window_get_frame_extents(gdk_window, &frame);
        return frame;
    }
    // Before realisation the frame is just the requested position and the client size, so
    // outer_size then equals inner_size.
    gtk_window_get_position(window, &frame.x, &frame.y);
    gtk_window_get_size(window, &frame.width, &frame.height);
    return frame;
}

bool ends_with_dark(std::string name) {
    // Converting each byte through unsigned char keeps bytes above 127 from reaching tolower as
    // negative values. A name ending in "-Dark" or ":DARK" matches.
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name.ends_with("-dark") || name.ends_with(":dark");
}

}  // namespace

Json inner_size(GtkWindow* window) {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return size_json(width, height, scale_of(window));
}

Json outer_size(GtkWindow* window) {
    const GdkRectangle frame = frame_of(window);
    return size_json(frame.width, frame.height, scale_of(window));
}

Json inner_position(GtkWindow* window) {
    int x = 0, y = 0;
    // A realised window reports its client origin in root coordinates; before that, the requested
    // position is used.
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window)))
        gdk_window_get_origin(gdk_window, &x, &y);
    else
        gtk_window_get_position(window, &x, &y);
    return position_json(x, y, scale_of(window));
}

Json outer_position(GtkWindow* window) {
    const GdkRectangle frame = frame_of(window);
    return position_json(frame.x, frame.y, scale_of(window));
}

Json theme(GtkWindow* window) {
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
    gboolean prefer_dark = FALSE;
    gchar* raw_name = nullptr;
    // Both properties are read in one call. The theme name comes back as a newly allocated copy
    // owned by the caller, which is why it is held in GChars.
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &raw_name,
                 nullptr);
    const gtk::GChars name(raw_name);
    // A null theme name counts as not dark.
    return (prefer_dark || (name && ends_with_dark(name.get()))) ? "dark" : "light";
}

bool has_window_state(GtkWindow* window, GdkWindowState state) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk_window && (gdk_window_get_state(gdk_window) & state);
}

void toggle_maximize(GtkWindow* window) {
    if (!gtk_window_get_resizable(window)) return;
    if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    else
        gtk_window_maximize(window);
}

}  // namespace gantry::modules
