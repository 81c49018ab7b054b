#include "services/library_folder/watch_set_up.h"

#include "base/panic.h"
#include "platform/path_compare.h"

namespace lirva::services {

void WatchSetUp::request(const std::filesystem::path& root, const std::function<bool()>& is_watched,
                         Build build) {
    std::lock_guard lock(mutex_);
    if (ending_ || (newest_root_ && platform::same_path(*newest_root_, root))) return;
    if (is_watched()) return cancel_locked();
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    cancel_locked();
    running_ = std::stop_source();
    queued_ = std::move(build);
    newest_root_ = root;
    ready_.notify_one();
}

void WatchSetUp::cancel() {
    std::lock_guard lock(mutex_);
    cancel_locked();
}

// A set-up that has ended is past calling off: its token must not reach what it built.
void WatchSetUp::cancel_locked() {
    if (newest_root_) running_.request_stop();
    queued_.reset();
    newest_root_.reset();
}

void WatchSetUp::commit(const std::stop_token& stop, const std::function<void()>& install) {
    std::lock_guard lock(mutex_);
    if (!stop.stop_requested()) install();
}

void WatchSetUp::stop() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        cancel_locked();
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void WatchSetUp::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [this] { return ending_ || queued_; });
        if (ending_) return;
        Build build = std::move(*queued_);
        queued_.reset();
        const std::stop_token stop = running_.get_token();
        lock.unlock();
        base::catch_panic([&] { build(stop); });
        build = nullptr;  // what the build holds goes before the next one starts
        lock.lock();
        // Not stopped: no newer request came, so the newest one has ended.
        if (!stop.stop_requested()) newest_root_.reset();
    }
}

}  // namespace lirva::services
