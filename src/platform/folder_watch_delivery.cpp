/*
 * Hands a folder watcher's deliveries to its handler on a thread of its own. push queues each one
 * under the mutex, waiting on room_ while the queue is full, and wakes the thread through ready_.
 * The thread takes them in order and calls the handler without the lock held. stop sets the flag,
 * lets the thread drain the queue, joins it, then drops the handler.
 */
#include "platform/folder_watch_delivery.h"

#include "base/panic.h"

namespace lirva::platform {

void FolderWatchDelivery::start() {
    thread_ = std::thread([this] { base::catch_panic([this] { deliver_until_stopped(); }); });
}

void FolderWatchDelivery::push(base::Result<FolderEvent> delivery) {
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return queue_.size() < kQueueBound; });
        queue_.push_back(std::move(delivery));
    }
    ready_.notify_one();
}

void FolderWatchDelivery::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
    // Only after the join, so the thread never calls a released handler.
    handler_ = nullptr;
}

// A change made before the watcher was dropped still reaches the handler.
void FolderWatchDelivery::deliver_until_stopped() {
    for (;;) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // The wait returns on an empty queue only once stopping, so what was queued before stop is
        // still delivered.
        if (queue_.empty()) return;
        auto delivery = std::move(queue_.front());
        queue_.pop_front();
        // Released before the handler runs, so push never waits on a slow handler.
        lock.unlock();
        room_.notify_one();
        handler_(std::move(delivery));
    }
}

}  // namespace lirva::platform
