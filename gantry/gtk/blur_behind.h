#pragma once
#include <gtk/gtk.h>

namespace gantry::gtk {

// Asks the compositor to blur what lies behind the whole window, where it offers that (KWin's
// blur-behind region); `on` false takes the request back. Elsewhere the see-through window stays as it is.
void set_blur_behind(GtkWindow* window, bool on);

// Whether the compositor offers the blur behind `window` that set_blur_behind asks for.
bool compositor_blurs(GtkWindow* window);

}  // namespace gantry::gtk
