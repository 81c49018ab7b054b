#pragma once
// A bounded set of threads that serve accepted connections. Threads start on demand and then wait for
// the next connection; there are never more than the bound, and a connection that finds every thread
// busy is turned away rather than queued.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace lirva::services {

struct ConnectionJob {
    platform::UniqueFd socket;
    std::string request_line;
};

class ConnectionWorkers {
public:
    using Handler = std::function<void(ConnectionJob)>;

    ConnectionWorkers(std::size_t max_threads, Handler handler);
    // Lets the jobs already handed over finish, then joins every thread.
    ~ConnectionWorkers();
    ConnectionWorkers(const ConnectionWorkers&) = delete;
    ConnectionWorkers& operator=(const ConnectionWorkers&) = delete;

    // Hands the job to an idle thread or a new one; gives it back when neither is possible.
    std::optional<ConnectionJob> try_run(ConnectionJob job);

private:
    void thread_body();
    void run(ConnectionJob job);

    const std::size_t max_threads_;
    const Handler handler_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<ConnectionJob> queue_;  // never longer than the number of idle threads
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace lirva::services
