#pragma once
// The system's file and folder choosers, shown without blocking the event loop.
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog_options.h"

namespace gantry::modules {

enum class ChooserAction { Open, Save };

// Shows the chooser over parent (may be null). done gets the chosen paths, or none when the chooser is
// cancelled or goes away.
void show_file_chooser(GtkWindow* parent, ChooserAction action, const FileDialogOptions& options,
                       std::function<void(std::vector<std::string>)> done);

}  // namespace gantry::modules
