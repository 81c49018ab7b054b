#pragma once
// Reading a window record from a GtkWindow and putting one back.
#include <gtk/gtk.h>

#include <cstdint>

#include "window_fit.h"
#include "window_record.h"

namespace gantry::modules {

// The window as it is now. While it is maximised or full screen its windowed geometry is taken from
// `previous`, or from its default size when there is none yet.
WindowRecord capture_record(GtkWindow* window, const WindowRecord& previous);

// Applies the kinds that flags name. Size and position are first fitted to the monitors present now
// (never below `minimum`); a position that lies on no monitor is not restored, and a window is shown
// but never hidden by it.
void apply_record(GtkWindow* window, const WindowRecord& record, std::uint32_t flags, MinimumSize minimum);

}  // namespace gantry::modules
