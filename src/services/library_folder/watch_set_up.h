#pragma once
// Builds watches on a thread of its own: walking a library of tens of thousands of folders must never
// hold the event loop. Only the newest request counts: a newer one, or a cancel, stops the walk under
// way, and what that walk built is dropped instead of installed.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace lirva::services {

class WatchSetUp {
  public:
    // Builds and, through commit(), installs; gives up when its token is stopped.
    using Build = std::function<void(std::stop_token)>;

    WatchSetUp() = default;
    WatchSetUp(const WatchSetUp&) = delete;
    WatchSetUp& operator=(const WatchSetUp&) = delete;
    ~WatchSetUp() { stop(); }

    // Does nothing when root is already being set up; cancels what is under way when `is_watched`
    // finds root already watched; otherwise supersedes it with build. The test and the request are
    // made under the lock commit() takes, so no install slips in between. Never waits for a walk;
    // throws std::system_error when the system refuses the thread.
    void request(const std::filesystem::path& root, const std::function<bool()>& is_watched, Build build);
    void cancel();
    // Runs install unless the request that stop belongs to was superseded or cancelled; a cancel waits
    // for an install under way, so none lands after it.
    void commit(const std::stop_token& stop, const std::function<void()>& install);
    // Cancels and joins the thread; later requests are dropped. For the program's shutdown.
    void stop();

  private:
    void run();
    void cancel_locked();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<Build> queued_;
    // The newest request's root, until that request ends.
    std::optional<std::filesystem::path> newest_root_;
    // The newest request's; stopped only while that request has not ended.
    std::stop_source running_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace lirva::services
