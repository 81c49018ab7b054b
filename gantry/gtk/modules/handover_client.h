#pragma once
// The later process's side of the hand-over.
#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "gobject_ptr.h"

namespace gantry::modules {

// How long a later process waits for the running one to take its arguments.
inline constexpr unsigned handover_ack_seconds = 15;

// A connection to the running process, or nothing when no process listens at the path (no socket
// file, or a file left behind by a process that has ended).
base::Result<std::optional<gtk::GRef<GSocket>>> connect_to_running(const std::string& socket_path);

// Sends the frame and waits for the running process's acknowledgement.
base::Result<void> hand_over(GSocket* socket, std::string_view frame);

}  // namespace gantry::modules
