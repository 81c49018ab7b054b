/*
 * Runs accepted connections on a capped pool of threads: try_run gives a job to the most recently
 * idle worker or starts a new thread, and each thread handles its job, then parks in idle_ until
 * released again. The destructor sets stopping_, releases idle workers with no job so they exit,
 * aborts the sockets of busy ones, then joins all.
 */
#include "services/loopback/connection_workers.h"

#include <system_error>

#include "base/panic.h"
#include "platform/loopback_socket.h"

namespace lirva::services {

ConnectionWorkers::ConnectionWorkers(std::size_t max_threads, Handler handler)
    : max_threads_(max_threads), handler_(std::move(handler)) {}

ConnectionWorkers::~ConnectionWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Released with an empty job, park returns false and that thread ends.
        for (Worker* idle : idle_) idle->ready.release();
        idle_.clear();
        for (auto& worker : workers_)
            if (worker->job) platform::abort_connection(worker->job->socket);
    }
    for (auto& worker : workers_) worker->thread.join();
}

std::optional<ConnectionJob> ConnectionWorkers::try_run(ConnectionJob job) {
    std::unique_lock lock(mutex_);
    if (!idle_.empty()) {
        Worker* worker = idle_.back();
        idle_.pop_back();
        worker->job = std::move(job);
        lock.unlock();
        worker->ready.release();
        return std::nullopt;
    }
    // At the bound, e.g. max_threads 4 with four busy workers, the job goes back to the caller.
    if (workers_.size() >= max_threads_) return job;
    auto worker = std::make_unique<Worker>();
    worker->job = std::move(job);
    try {
        worker->thread = std::thread([this, w = worker.get()] { thread_body(*w); });
    } catch (const std::system_error&) {
        // The system refused a thread: this one connection is turned away, the server goes on.
        return std::move(worker->job);
    }
    workers_.push_back(std::move(worker));
    return std::nullopt;
}

void ConnectionWorkers::thread_body(Worker& worker) {
    platform::block_broken_pipe_signal_in_this_thread();
    do {
        base::catch_panic([&] { handler_(*worker.job); });
    } while (park(worker));
}

// Closes the finished job's connection and waits for the next job; false when the workers are stopping.
bool ConnectionWorkers::park(Worker& worker) {
    {
        std::lock_guard lock(mutex_);
        worker.job.reset();
        // Checked under the destructor's lock, so a worker finishing during shutdown never joins
        // idle_ unreleased.
        if (stopping_) return false;
        idle_.push_back(&worker);
    }
    worker.ready.acquire();
    return worker.job.has_value();
}

}  // namespace lirva::services
