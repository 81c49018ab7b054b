#pragma once
// A bounded set of threads that serve accepted connections. Threads start on demand and then wait for
// the next connection; there are never more than the bound, and a connection that finds every thread
// busy is turned away rather than queued.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "platform/system_handle.h"

namespace lirva::services {

struct ConnectionJob {
    platform::Socket socket;
    std::string request_line;
    bool line_too_long = false;  // the bound was reached without a line feed; request_line is cut there
};

class ConnectionWorkers {
  public:
    // Serves one job; the worker closes its socket afterwards.
    using Handler = std::function<void(ConnectionJob&)>;

    ConnectionWorkers(std::size_t max_threads, Handler handler);
    // Aborts the connections still being served, so no client can hold it up, then joins every thread.
    ~ConnectionWorkers();
    ConnectionWorkers(const ConnectionWorkers&) = delete;
    ConnectionWorkers& operator=(const ConnectionWorkers&) = delete;

    // Hands the job to an idle thread or a new one; gives it back when neither is possible.
    std::optional<ConnectionJob> try_run(ConnectionJob job);

  private:
    struct Worker {
        // Set (under the mutex) before `ready` is released; empty means "stop". It stays until the
        // handler has returned, so the destructor can abort its socket.
        std::optional<ConnectionJob> job;
        std::binary_semaphore ready{0};
        std::thread thread;
    };

    void thread_body(Worker& worker);
    bool park(Worker& worker);

    const std::size_t max_threads_;
    const Handler handler_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Worker>> workers_;
    // The thread that went idle last is woken first: its caches are warm, and light load stays on few
    // threads.
    std::vector<Worker*> idle_;
    bool stopping_ = false;
};

}  // namespace lirva::services
