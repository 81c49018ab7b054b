#pragma once
// Monitors and the pointer as the window family reports them: in physical pixels, the desktop's
// coordinates multiplied by each monitor's scale factor.
#include <gtk/gtk.h>

#include "gantry/args.h"

namespace gantry::modules {

// {name, size {width, height}, position {x, y}, workArea {position, size}, scaleFactor}; null for none.
Json monitor_json(GdkMonitor* monitor);
Json available_monitors();
Json primary_monitor();
Json current_monitor(GtkWindow* window);
Json monitor_from_point(double x, double y);
// {x, y}; null when there is no pointer.
Json cursor_position();

}  // namespace gantry::modules
