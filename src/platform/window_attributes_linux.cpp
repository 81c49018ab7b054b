#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/window_attributes.h"

namespace lirva::platform {
namespace {

// The window manager draws the frame here: it follows the window's theme variant, but takes no
// colours from the program.
base::Result<void> set_theme_variant(GtkWindow* window, bool dark) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
#ifdef GDK_WINDOWING_X11
    if (surface && GDK_IS_X11_WINDOW(surface)) {
        gdk_x11_window_set_theme_variant(surface, const_cast<char*>(dark ? "dark" : "light"));
        // Sent now, not at the loop's next turn: the answer that follows must find it on the server.
        gdk_display_flush(gdk_window_get_display(surface));
        return {};
    }
#endif
    (void)surface;
    return base::fail("the window system takes no theme variant from a window");
}

}  // namespace

base::Result<void> set_window_attribute(void* window, WindowAttribute attribute, std::uint32_t value) {
    if (!window || !GTK_IS_WINDOW(window)) return base::fail("not a window");
    if (attribute == WindowAttribute::immersive_dark_mode)
        return set_theme_variant(GTK_WINDOW(window), value != 0);
    return base::fail("the window manager draws the frame in its own colours");
}

}  // namespace lirva::platform
