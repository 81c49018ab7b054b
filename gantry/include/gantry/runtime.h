#pragma once
// The asynchronous runtime of task commands: a small worker pool for tasks and a separate pool for
// blocking waits, so that a task never blocks the main thread or starves the other tasks.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace gantry {

class ThreadPool {
public:
    ThreadPool(std::size_t threads, const char* name);
    ~ThreadPool();  // finishes queued jobs, then joins
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(std::function<void()> job);

private:
    void work();
    void stop_and_join();
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

class Runtime {
public:
    Runtime();
    // A task: runs on a worker thread; a panic inside ends only that task.
    void spawn(std::function<void()> task);
    // A wait that may block for long (a dialog, a child process).
    void spawn_blocking(std::function<void()> job);

private:
    // Declared first so it is joined last: a task still draining at shutdown may hand it a wait.
    ThreadPool blocking_;
    ThreadPool workers_;
};

}  // namespace gantry
