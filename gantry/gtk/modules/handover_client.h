#pragma once
// The later process's side of the hand-over.
#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "gobject_ptr.h"

namespace gantry::modules {

// A connection to the running process, or nothing when no process listens at the path (no socket
// file, or a file left behind by a process that has ended).
base::Result<std::optional<gtk::GRef<GSocket>>> connect_to_running(const std::string& socket_path);

// Sends the frame and waits for the running process's acknowledgement, for as long as the running
// process keeps the connection open: a busy process takes its time, and giving up would lose the books.
// Fails when the connection ends without one.
base::Result<void> hand_over(GSocket* socket, std::string_view frame);

}  // namespace gantry::modules
