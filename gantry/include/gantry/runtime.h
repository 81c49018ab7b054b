#pragma once
// The asynchronous runtime of task commands: a small worker pool for tasks and a separate pool for
// blocking waits, so that a task never blocks the main thread or starves the other tasks.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace gantry {

class ThreadPool {
  public:
    ThreadPool(std::size_t threads, const char* name);
    ~ThreadPool();  // stop_and_join()
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // A job posted while the pool ends still runs; one posted after it has ended is dropped at once.
    void post(std::function<void()> job);
    // Finishes the queued jobs (and those they post), then joins every thread; later calls do nothing.
    void stop_and_join();

  private:
    void work();
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    bool joined_ = false;
    std::vector<std::thread> threads_;
};

class Runtime {
  public:
    Runtime();
    // A task: runs on a worker thread; a panic inside ends only that task.
    void spawn(std::function<void()> task);
    // A wait that may block for long (a dialog, a child process).
    void spawn_blocking(std::function<void()> job);
    // Asks long waits to give up, then drains and joins both pools, tasks first; for the application's
    // shutdown. Later calls do nothing.
    void shutdown();
    // Requested when shutdown begins: a task's long wait (a network transfer) watches it and gives up.
    std::stop_token stopping() const { return stop_.get_token(); }

  private:
    std::stop_source stop_;
    // Declared first so it is joined last: a task still draining at shutdown may hand it a wait.
    ThreadPool blocking_;
    ThreadPool workers_;
};

}  // namespace gantry
