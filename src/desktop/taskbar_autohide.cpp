#include "desktop/taskbar_autohide.h"

#include <system_error>

#include "platform/file_kind.h"
#include "platform/whole_file.h"

namespace lirva::desktop {
namespace {

using platform::kTaskbarAutoHide;

bool marker_exists(const std::filesystem::path& path) {
    return platform::file_kind(path) != platform::FileKind::none;
}

// The marker decides alone: the bit is cleared even when the reader has since turned auto-hide on by
// hand. Where the desktop has no switch there is only the marker to clear.
void release(const std::filesystem::path& marker, platform::TaskbarState& taskbar) {
    if (!marker_exists(marker)) return;
    if (taskbar.has_auto_hide()) taskbar.write(taskbar.read() & ~kTaskbarAutoHide);
    // A marker left behind only makes the next start clear the bit again.
    std::error_code ignored;
    std::filesystem::remove(marker, ignored);
}

base::Result<bool> hold(const std::filesystem::path& marker, platform::TaskbarState& taskbar) {
    if (!taskbar.has_auto_hide()) return false;
    const std::uint32_t state = taskbar.read();
    // Already hidden: by an earlier hold of ours when the marker says so, else by the reader's own choice.
    if (state & kTaskbarAutoHide) return marker_exists(marker);
    std::error_code ignored;  // a folder that cannot be made fails the write below, with its reason
    std::filesystem::create_directories(marker.parent_path(), ignored);
    if (auto written = platform::write_whole_file(marker, kAutoHideMarkerText); !written)
        return tl::unexpected(written.error());
    taskbar.write(state | kTaskbarAutoHide);
    return true;
}

}  // namespace

base::Result<bool> set_taskbar_autohide(const base::Result<std::filesystem::path>& data_dir, bool on,
                                        platform::TaskbarState& taskbar) {
    if (!data_dir) return tl::unexpected(data_dir.error());
    const std::filesystem::path marker = *data_dir / kAutoHideMarkerName;
    if (on) return hold(marker, taskbar);
    release(marker, taskbar);
    return false;
}

void restore_taskbar_autohide(const base::Result<std::filesystem::path>& data_dir,
                              platform::TaskbarState& taskbar) {
    if (data_dir) release(*data_dir / kAutoHideMarkerName, taskbar);
}

}  // namespace lirva::desktop
