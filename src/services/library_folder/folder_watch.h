#pragma once
// The watched library folder: a recursive watch whose book changes, once they have been quiet for a
// while, call the page's callback in the window that armed the watch.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/guarded.h"
#include "base/result.h"
#include "platform/folder_watcher.h"
#include "services/library_folder/signal_channel.h"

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
    // Fails with "folder watch init failed: " or "folder watch failed: " and the error's text.
    static base::Result<std::unique_ptr<FolderWatch>> start(const std::filesystem::path& root,
                                                            PageEvaluator page, WatchRoot& watch_root,
                                                            std::chrono::milliseconds quiet = kQuietPeriod);
    // Ends the watcher first: releasing its handler closes the channel, which lets the notifier
    // thread deliver a callback still pending and end.
    ~FolderWatch();

  private:
    FolderWatch() = default;
    std::optional<platform::FolderWatcher> watcher_;
    std::thread notifier_;
};

using WatcherSlot = base::Guarded<std::unique_ptr<FolderWatch>>;

// The watch's event handler: an error forgets the root; an event whose first qualifying path is a
// book outside hidden folders sends one signal. Touches no file.
void watch_event_filter(const base::Result<platform::FolderEvent>& delivery, SignalSender& signals,
                        WatchRoot& root);

// The notifier thread's body: after each burst, once signals have stopped for `quiet`, calls the page.
void watch_debounce(SignalReceiver& signals, const PageEvaluator& page, std::chrono::milliseconds quiet);

// Watches root unless it is already the watched root; every failure leaves the running watch alone
// (watcher failures are logged as warnings).
void folder_watch(const std::filesystem::path& root, PageEvaluator page, WatcherSlot& watcher,
                  WatchRoot& watch_root, std::chrono::milliseconds quiet = kQuietPeriod);

void folder_unwatch(WatcherSlot& watcher, WatchRoot& watch_root);

}  // namespace lirva::services
