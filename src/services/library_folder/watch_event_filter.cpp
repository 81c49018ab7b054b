#include "services/library_folder/book_files.h"
#include "services/library_folder/folder_watch.h"

namespace lirva::services {
namespace {

// Every folder name from the top down and the file name count, the watched root's own included.
bool is_passed_over(const std::filesystem::path& path) {
    for (const auto& component : path.relative_path())
        if (is_hidden_name(component.native())) return true;
    return false;
}

}  // namespace

void watch_event_filter(const base::Result<platform::FolderEvent>& delivery, SignalSender& signals,
                        WatchRoot& root, std::atomic<bool>& lost) {
    if (!delivery) {
        // Changes may have been lost and the watch no longer covers the whole folder: the page's
        // rescan finds what is there now, and its folder_watch builds a new watch.
        {
            auto forgotten = root.lock();
            if (forgotten) (*forgotten)->reset();
            lost = true;  // under the lock, so the watch's own set-up cannot record the root after it
        }
        signals.send();
        return;
    }
    for (const auto& path : delivery->paths) {
        if (is_passed_over(path) || !is_folder_ext(path)) continue;
        signals.send();
        return;
    }
}

}  // namespace lirva::services
