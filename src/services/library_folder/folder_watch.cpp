#include "services/library_folder/folder_watch.h"

#include <system_error>
#include <utility>

#include "base/log.h"
#include "base/panic.h"
#include "platform/canonical_path.h"
#include "platform/file_kind.h"
#include "platform/path_compare.h"

namespace lirva::services {
namespace {

bool is_watched_root(WatchRoot& watch_root, const std::filesystem::path& root) {
    auto current = watch_root.lock();
    return current && **current && platform::same_path(***current, root);
}

void forget_root(WatchRoot& watch_root) {
    if (auto current = watch_root.lock()) (*current)->reset();
}

// The set-up's own thread: walks, then swaps the watch in unless a newer request or an unwatch came
// meanwhile.
void set_up_watch(const std::filesystem::path& root, PageEvaluator page, WatcherSlot& watcher,
                  WatchRoot& watch_root, WatchSetUp& set_up, std::chrono::milliseconds quiet,
                  platform::ChangeClockMoment asked, const std::stop_token& stop) {
    auto watch = FolderWatch::start(root, std::move(page), watch_root, quiet, asked, stop);
    if (stop.stop_requested()) return;
    if (!watch) return base::log_warning(kLogTarget, watch.error().message);
    set_up.commit(stop, [&] {
        auto slot = watcher.lock();
        if (!slot) return;  // a broken slot cannot hold the new watch, which ends here
        // The previous watch ends here, under the lock, before the new root is recorded: once it is,
        // changes in the old folder call nothing. Its handler never takes this lock.
        **slot = std::move(*watch);
        (**slot)->remember_root(watch_root, root);
    });
}

}  // namespace

base::Result<std::unique_ptr<FolderWatch>> FolderWatch::start(const std::filesystem::path& root,
                                                              PageEvaluator page, WatchRoot& watch_root,
                                                              std::chrono::milliseconds quiet,
                                                              platform::ChangeClockMoment asked,
                                                              std::stop_token stop) {
    auto [sender, receiver] = signal_channel();
    // The handler is copied around by std::function; the one sender closes the channel when the
    // watcher releases the last copy.
    auto signals = std::make_shared<SignalSender>(std::move(sender));
    auto lost = std::make_shared<std::atomic<bool>>(false);
    auto watcher = platform::FolderWatcher::create(
        [signals, lost, &watch_root](base::Result<platform::FolderEvent> delivery) {
            watch_event_filter(delivery, *signals, watch_root, *lost);
        });
    signals.reset();
    if (!watcher)
        return base::fail("folder watch init failed: " + watcher.error().message, watcher.error().code);
    if (auto watching = watcher->watch(root, asked, std::move(stop)); !watching)
        return base::fail("folder watch failed: " + watching.error().message, watching.error().code);
    std::unique_ptr<FolderWatch> watch(new FolderWatch);
    watch->watcher_.emplace(std::move(*watcher));
    watch->lost_ = std::move(lost);
    try {
        watch->notifier_ =
            std::thread([receiver = std::move(receiver), page = std::move(page), quiet]() mutable {
                base::catch_panic([&] { watch_debounce(receiver, page, quiet); });
            });
    } catch (const std::system_error& e) {
        return base::fail(std::string("folder watch failed: ") + e.what(), e.code().value());
    }
    return watch;
}

FolderWatch::~FolderWatch() {
    watcher_.reset();
    if (notifier_.joinable()) notifier_.join();
}

void FolderWatch::remember_root(WatchRoot& watch_root, std::filesystem::path root) const {
    auto current = watch_root.lock();
    if (current && !*lost_) **current = std::move(root);
}

void folder_watch(const std::filesystem::path& root, PageEvaluator page, WatcherSlot& watcher,
                  WatchRoot& watch_root, WatchSetUp& set_up, std::chrono::milliseconds quiet) {
    // The page may change the folder as soon as this returns, before the set-up's walk has begun.
    const auto asked = platform::change_clock_now();
    auto canonical = platform::canonical_path(root);
    if (!canonical || !platform::is_folder(*canonical)) return;
    try {
        set_up.request(
            *canonical, [&] { return is_watched_root(watch_root, *canonical); },
            [=, page = std::move(page), &watcher, &watch_root, &set_up](std::stop_token stop) {
                set_up_watch(canonical.value(), page, watcher, watch_root, set_up, quiet, asked, stop);
            });
    } catch (const std::system_error& e) {
        base::log_warning(kLogTarget, std::string("folder watch failed: ") + e.what());
    }
}

void folder_unwatch(WatcherSlot& watcher, WatchRoot& watch_root, WatchSetUp& set_up) {
    set_up.cancel();
    if (auto slot = watcher.lock()) (*slot)->reset();
    forget_root(watch_root);
}

}  // namespace lirva::services
