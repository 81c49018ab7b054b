#pragma once
// Native message and question boxes that never block the event loop.
#include <gtk/gtk.h>

#include <functional>

#include "dialog_options.h"

namespace gantry::modules {

enum class MessageButtons { Ok, OkCancel, YesNo };

// Shows the box over parent (may be null); done gets whether OK or Yes was chosen, false when the box
// is closed otherwise or goes away with its parent.
void show_message_box(GtkWindow* parent, const MessageOptions& options, MessageButtons buttons,
                      std::function<void(bool)> done);

}  // namespace gantry::modules
