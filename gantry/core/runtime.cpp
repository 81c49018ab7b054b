#include "gantry/runtime.h"

#include <pthread.h>

#include <algorithm>
#include <string>

#include "base/panic.h"

namespace gantry {

// Enough for every dialog and child process the shell waits on at once; a blocking wait never
// takes a task worker.
constexpr std::size_t blocking_threads = 16;

ThreadPool::ThreadPool(std::size_t threads, const char* name) {
    // The kernel keeps at most 15 bytes of a thread's name.
    const std::string label = std::string(name).substr(0, 15);
    try {
        for (std::size_t i = 0; i < threads; ++i)
            threads_.emplace_back([this, label] {
                pthread_setname_np(pthread_self(), label.c_str());
                work();
            });
    } catch (...) {
        // Threads already started must be joined before the vector may destroy them.
        stop_and_join();
        throw;
    }
}

ThreadPool::~ThreadPool() { stop_and_join(); }

void ThreadPool::stop_and_join() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    // A job posted after the last thread had left is dropped here; later ones are dropped by post().
    std::deque<std::function<void()>> late;
    {
        std::lock_guard lock(mutex_);
        joined_ = true;
        late.swap(jobs_);
    }
}

void ThreadPool::post(std::function<void()> job) {
    {
        std::unique_lock lock(mutex_);
        if (joined_) {
            // Dropped outside the lock: destroying the job may post again.
            lock.unlock();
            job = nullptr;
            return;
        }
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
}

// Each job runs under base::catch_panic, so a job that panics ends only itself and the thread goes on.
void ThreadPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        base::catch_panic(job);
    }
}

Runtime::Runtime()
    : blocking_(blocking_threads, "gantry-blocking"),
      workers_(std::max<std::size_t>(2, std::thread::hardware_concurrency()), "gantry-worker") {}

void Runtime::spawn(std::function<void()> task) { workers_.post(std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> job) { blocking_.post(std::move(job)); }

void Runtime::shutdown() {
    stop_.request_stop();
    workers_.stop_and_join();
    blocking_.stop_and_join();
}

}  // namespace gantry
