#pragma once
// The thread that hands a folder watcher's deliveries to its handler, in order, so that the thread
// reading the system's notifications never waits for the handler. Shared by every system's watcher.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/folder_watcher.h"

namespace lirva::platform {

class FolderWatchDelivery {
  public:
    static constexpr std::size_t kQueueBound = 4096;

    explicit FolderWatchDelivery(FolderWatchHandler handler) : handler_(std::move(handler)) {}
    FolderWatchDelivery(const FolderWatchDelivery&) = delete;
    FolderWatchDelivery& operator=(const FolderWatchDelivery&) = delete;
    ~FolderWatchDelivery() { stop(); }

    // Throws std::system_error when the system refuses the thread.
    void start();
    // Waits while the queue is full: the handler only tests names, so it soon makes room, and a reader
    // held meanwhile leaves the changes in the system's own bounded queue.
    void push(base::Result<FolderEvent> delivery);
    // Delivers what was queued before the stop, joins the thread, then releases the handler.
    void stop();

  private:
    void deliver_until_stopped();

    FolderWatchHandler handler_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<base::Result<FolderEvent>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace lirva::platform
