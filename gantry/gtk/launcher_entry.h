#pragma once
// Taskbar progress through the launcher-entry D-Bus signal that docks and task managers read.
#include <cstdint>
#include <optional>
#include <string>

#include "gantry/app.h"

namespace gantry::gtk {

base::Result<void> launcher_entry_update(const std::string& desktop_id, ProgressState state,
                                   std::optional<std::uint64_t> progress);

}  // namespace gantry::gtk
