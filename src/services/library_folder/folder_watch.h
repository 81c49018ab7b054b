#pragma once
// The watched library folder: a recursive watch whose book changes, once they have been quiet for a
// while, call the page's callback in the window that armed the watch.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "base/guarded.h"
#include "base/result.h"
#include "platform/folder_watcher.h"
#include "services/library_folder/signal_channel.h"
#include "services/library_folder/watch_set_up.h"

namespace lirva::services {

inline constexpr std::chrono::milliseconds kQuietPeriod{1500};
inline constexpr std::string_view kFolderChangedScript =
    "window.__lirvaFolderChanged && window.__lirvaFolderChanged()";
inline constexpr std::string_view kLogTarget = "app_lib";

// Evaluates a script in the page of the window that armed the watch; never waits for the outcome.
using PageEvaluator = std::function<void(std::string_view script)>;

// The folder the live watch covers; emptied when the watch reports an error.
using WatchRoot = base::Guarded<std::optional<std::filesystem::path>>;

// One live watch: the watcher, whose handler holds the signal sender, and the notifier thread.
class FolderWatch {
  public:
    // Walks the whole tree; books that changed from `asked` on count, also where the walk had not
    // reached them yet. Fails with "folder watch init failed: " or "folder watch failed: " and the
    // error's text, or when stop is requested first.
    static base::Result<std::unique_ptr<FolderWatch>> start(
        const std::filesystem::path& root, PageEvaluator page, WatchRoot& watch_root,
        std::chrono::milliseconds quiet = kQuietPeriod,
        platform::ChangeClockMoment asked = platform::change_clock_now(), std::stop_token stop = {});
    // Ends the watcher first: releasing its handler closes the channel, which lets the notifier
    // thread deliver a callback still pending and end.
    ~FolderWatch();

    // Records root as the watched one, unless this watch has already reported an error, which
    // forgot it: the page's next folder_watch must then build a fresh watch.
    void remember_root(WatchRoot& watch_root, std::filesystem::path root) const;

  private:
    FolderWatch() = default;
    std::optional<platform::FolderWatcher> watcher_;
    std::thread notifier_;
    // Set under the root's lock by the handler's first error.
    std::shared_ptr<std::atomic<bool>> lost_;
};

using WatcherSlot = base::Guarded<std::unique_ptr<FolderWatch>>;

// The watch's event handler: an error forgets the root, marks the watch lost and signals, so that the
// page rescans and watches afresh; an event whose first qualifying path is a book outside hidden
// folders signals. Touches no file.
void watch_event_filter(const base::Result<platform::FolderEvent>& delivery, SignalSender& signals,
                        WatchRoot& root, std::atomic<bool>& lost);

// The notifier thread's body: after each burst, once signals have stopped for `quiet`, calls the page.
void watch_debounce(SignalReceiver& signals, const PageEvaluator& page, std::chrono::milliseconds quiet);

// Watches root unless it is already the watched root or being set up; the walk and the swap run on
// set_up's thread, so this returns at once. Every failure leaves the running watch alone (watcher
// failures are logged as warnings).
void folder_watch(const std::filesystem::path& root, PageEvaluator page, WatcherSlot& watcher,
                  WatchRoot& watch_root, WatchSetUp& set_up, std::chrono::milliseconds quiet = kQuietPeriod);

// Also calls off a set-up under way.
void folder_unwatch(WatcherSlot& watcher, WatchRoot& watch_root, WatchSetUp& set_up);

}  // namespace lirva::services
