/*
 * Runs handed-over connections on a bounded pool of threads: try_run queues a job only when an
 * idle thread can take it or a new thread starts for it, and each thread loops on the condition
 * variable, taking jobs from the front until stopping is set and the queue is empty.
 */
#include "services/connection_workers.h"

#include <system_error>

#include "gantry/panic.h"
#include "platform/loopback_socket.h"

namespace lirva::services {

ConnectionWorkers::ConnectionWorkers(std::size_t max_threads, Handler handler)
    : max_threads_(max_threads), handler_(std::move(handler)) {}

ConnectionWorkers::~ConnectionWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

std::optional<ConnectionJob> ConnectionWorkers::try_run(ConnectionJob job) {
    std::unique_lock lock(mutex_);
    // More idle threads than queued jobs means one is free: with 2 idle and 1 queued, this job
    // goes to the second.
    if (idle_ > queue_.size()) {
        queue_.push_back(std::move(job));
        lock.unlock();
        wake_.notify_one();
        return std::nullopt;
    }
    if (threads_.size() >= max_threads_) return job;
    queue_.push_back(std::move(job));
    try {
        // The new thread counts itself idle on start and finds this job already queued.
        threads_.emplace_back([this] { thread_body(); });
    } catch (const std::system_error&) {
        // The system refused a thread: this one connection is turned away, the server goes on.
        ConnectionJob refused = std::move(queue_.back());
        queue_.pop_back();
        return refused;
    }
    return std::nullopt;
}

void ConnectionWorkers::thread_body() {
    platform::block_broken_pipe_signal_in_this_thread();
    for (;;) {
        std::unique_lock lock(mutex_);
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        // The queue is empty here only when stopping, so jobs already queued still run before a
        // thread exits.
        if (queue_.empty()) return;
        ConnectionJob job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        run(std::move(job));
    }
}

void ConnectionWorkers::run(ConnectionJob job) {
    gantry::catch_panic([&] { handler_(std::move(job)); });
}

}  // namespace lirva::services
