/*
 * On X11, asks KWin to blur behind a window by setting its blur-region property, after checking
 * that the root window lists that property. It also reports whether that check passes. Builds
 * without X11 get no-op versions, and windows on other backends are skipped at run time.
 */
#include "blur_behind.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#endif

namespace gantry::gtk {

#ifdef GDK_WINDOWING_X11
namespace {

constexpr const char* kBlurRegion = "_KDE_NET_WM_BLUR_BEHIND_REGION";

// KWin's blur effect announces itself with a property of that name on the root window while loaded.
bool compositor_offers_blur(Display* display, Atom region) {
    int count = 0;
    // XListProperties returns a heap array, or null, that must be released with XFree.
    Atom* names = XListProperties(display, DefaultRootWindow(display), &count);
    bool offered = false;
    for (int i = 0; i < count && !offered; ++i) offered = names[i] == region;
    if (names) XFree(names);
    return offered;
}

GdkWindow* x11_surface(GtkWindow* window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    // An unrealized window, or one on another GDK backend, gives null, and callers then do
    // nothing.
    return surface && GDK_IS_X11_WINDOW(surface) ? surface : nullptr;
}

}  // namespace

bool compositor_blurs(GtkWindow* window) {
    GdkWindow* surface = x11_surface(window);
    if (!surface) return false;
    GdkDisplay* gdk_display = gdk_window_get_display(surface);
    return compositor_offers_blur(GDK_DISPLAY_XDISPLAY(gdk_display),
                                  gdk_x11_get_xatom_by_name_for_display(gdk_display, kBlurRegion));
}

// Turning blur off deletes the property even where the compositor does not offer blur.
void set_blur_behind(GtkWindow* window, bool on) {
    GdkWindow* surface = x11_surface(window);
    if (!surface) return;
    GdkDisplay* gdk_display = gdk_window_get_display(surface);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    const Atom region = gdk_x11_get_xatom_by_name_for_display(gdk_display, kBlurRegion);
    const ::Window id = GDK_WINDOW_XID(surface);
    // An empty region asks for the whole window.
    if (on && compositor_offers_blur(display, region))
        XChangeProperty(display, id, region, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
    else
        XDeleteProperty(display, id, region);
    // Flush so the request reaches the X server now rather than waiting for later traffic.
    XFlush(display);
}
#else
void set_blur_behind(GtkWindow*, bool) {}
bool compositor_blurs(GtkWindow*) { return false; }
#endif

}  // namespace gantry::gtk
