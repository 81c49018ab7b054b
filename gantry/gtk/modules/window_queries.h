#pragma once
// The window family's answers about one window, read from its GtkWindow. Sizes and positions are in
// physical pixels (the desktop's coordinates times the window's scale factor).
#include <gtk/gtk.h>

#include "gantry/app.h"

namespace gantry::modules {

Json inner_size(GtkWindow* window);
Json outer_size(GtkWindow* window);
Json inner_position(GtkWindow* window);
Json outer_position(GtkWindow* window);
// "dark" when the window's theme is a dark one or asks for its dark variant, else "light".
Json theme(GtkWindow* window);
bool has_window_state(GtkWindow* window, GdkWindowState state);
// Maximises or restores a resizable window; a fixed-size one stays as it is.
void toggle_maximize(GtkWindow* window);

}  // namespace gantry::modules
