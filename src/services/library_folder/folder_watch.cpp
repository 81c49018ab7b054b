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

void remember_root(WatchRoot& watch_root, std::optional<std::filesystem::path> root) {
    if (auto current = watch_root.lock()) **current = std::move(root);
}

}  // namespace

base::Result<std::unique_ptr<FolderWatch>> FolderWatch::start(const std::filesystem::path& root,
                                                              PageEvaluator page, WatchRoot& watch_root,
                                                              std::chrono::milliseconds quiet) {
    auto [sender, receiver] = signal_channel();
    // The handler is copied around by std::function; the one sender closes the channel when the
    // watcher releases the last copy.
    auto signals = std::make_shared<SignalSender>(std::move(sender));
    auto watcher =
        platform::FolderWatcher::create([signals, &watch_root](base::Result<platform::FolderEvent> delivery) {
            watch_event_filter(delivery, *signals, watch_root);
        });
    signals.reset();
    if (!watcher)
        return base::fail("folder watch init failed: " + watcher.error().message, watcher.error().code);
    if (auto watching = watcher->watch(root); !watching)
        return base::fail("folder watch failed: " + watching.error().message, watching.error().code);
    std::unique_ptr<FolderWatch> watch(new FolderWatch);
    watch->watcher_.emplace(std::move(*watcher));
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

void folder_watch(const std::filesystem::path& root, PageEvaluator page, WatcherSlot& watcher,
                  WatchRoot& watch_root, std::chrono::milliseconds quiet) {
    auto canonical = platform::canonical_path(root);
    if (!canonical || !platform::is_folder(*canonical)) return;
    if (is_watched_root(watch_root, *canonical)) return;
    auto watch = FolderWatch::start(*canonical, std::move(page), watch_root, quiet);
    if (!watch) return base::log_warning(kLogTarget, watch.error().message);
    {
        auto slot = watcher.lock();
        if (!slot) return;  // a broken slot cannot hold the new watch, which ends here
        // The previous watch ends here, under the lock; its handler never takes this lock.
        **slot = std::move(*watch);
    }
    remember_root(watch_root, std::move(*canonical));
}

void folder_unwatch(WatcherSlot& watcher, WatchRoot& watch_root) {
    if (auto slot = watcher.lock()) (*slot)->reset();
    remember_root(watch_root, std::nullopt);
}

}  // namespace lirva::services
