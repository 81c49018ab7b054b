#pragma once
// The taskbar's auto-hide as the shell holds it: it only ever turns off an auto-hide that it turned on
// itself, and a marker file in the data folder remembers that it did, across runs that end abruptly.
#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/taskbar_state.h"

namespace lirva::desktop {

inline constexpr std::string_view kAutoHideMarkerName = "taskbar-autohide.marker";
// For a person who finds the file; only its existence is ever read.
inline constexpr std::string_view kAutoHideMarkerText =
    "Lirva turned on taskbar auto-hide; remove it on the next launch.";

// True when afterwards the shell holds the auto-hide. A data folder that cannot be named fails with
// its own error; a marker that cannot be written fails with the system's, the taskbar untouched.
base::Result<bool> set_taskbar_autohide(const base::Result<std::filesystem::path>& data_dir, bool on,
                                        platform::TaskbarState& taskbar);

// Turns off an auto-hide that the marker says the shell left on; silent on every failure.
void restore_taskbar_autohide(const base::Result<std::filesystem::path>& data_dir,
                              platform::TaskbarState& taskbar);

}  // namespace lirva::desktop
