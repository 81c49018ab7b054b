#include "services/file_server/file_server.h"

#include <functional>
#include <thread>

#include "base/panic.h"
#include "platform/loopback_socket.h"
#include "services/loopback/connection_workers.h"
#include "services/file_server/file_request.h"
#include "services/loopback/http_responses.h"
#include "services/loopback/waiting_connections.h"

namespace lirva::services {
namespace {

constexpr std::uint64_t kListenerKey = 0;
constexpr std::uint64_t kStopKey = 1;
static_assert(WaitingConnections::kFirstKey > kStopKey);

platform::WakeSignal make_stop_signal() {
    auto signal = platform::WakeSignal::create();
    if (!signal) base::panic("cannot create the file server's stop signal: " + signal.error().message);
    return std::move(*signal);
}

bool serve_query(const platform::Socket& socket, const LibQuery& query, FileServerState state,
                 std::string_view allow_origin) {
    if (!token_matches(query.t, serve_token(state.token))) return write_status(socket, kForbidden);
    auto served = open_served_file(query.path, state.files);
    if (!served) return write_status(socket, kNotFound);
    if (!platform::send_all(socket, success_header(served->file.size, allow_origin),
                            platform::MoreFollows::yes))
        return false;
    // A failed copy leaves the client short of the announced length; nothing else can be done.
    return platform::send_file(socket, served->file.file).has_value();
}

void handle_job(ConnectionJob job, const FileServerConfig& config, FileServerState state) {
    if (!platform::set_send_stall(job.socket, config.limits.send_stall)) return;
    // Only a complete reply is worth protecting from a reset; after a failed write the socket just closes.
    if (serve_connection(job.socket, job.request_line, state, config.allow_origin))
        platform::close_gracefully(std::move(job.socket), config.limits.close_linger);
}

class Listener {
  public:
    Listener(const FileServerConfig& config, FileServerState state, platform::EventPoller& poller)
        : waiting_(poller, WaitingLimits{config.limits.max_request_line, config.limits.read_deadline,
                                         config.limits.max_waiting_connections}),
          workers_(config.limits.max_connection_threads,
                   [&config, state](ConnectionJob job) { handle_job(std::move(job), config, state); }),
          poller_(poller) {}

    void run(const platform::Socket& listener) {
        for (;;) {
            for (std::uint64_t key : poller_.wait(waiting_.expire_overdue())) {
                if (key == kStopKey) return;
                if (key == kListenerKey)
                    accept_waiting(listener);
                else
                    dispatch(waiting_.read(key));
            }
        }
    }

  private:
    // Accepts every connection that is waiting. A failed accept is dropped; it pauses briefly, since
    // the cause (out of descriptors, say) would otherwise report the listener ready again at once.
    void accept_waiting(const platform::Socket& listener) {
        for (;;) {
            auto accepted = platform::accept_connection(listener);
            if (!accepted) return std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!*accepted) return;
            dispatch(waiting_.add(std::move(**accepted)));
        }
    }

    void dispatch(std::optional<ConnectionJob> job) {
        // A job that no thread can take closes its connection when the answer is dropped.
        if (job) workers_.try_run(std::move(*job));
    }

    WaitingConnections waiting_;
    ConnectionWorkers workers_;  // its destructor waits for the connections being served
    platform::EventPoller& poller_;
};

void listen_and_serve(const FileServerConfig& config, FileServerState state,
                      const platform::WakeSignal& stop_signal,
                      const std::function<void(std::uint16_t)>& bound) {
    auto listener = platform::listen_loopback(config.port);
    if (!listener) return;
    // Only an optimisation: without it, connections are accepted as soon as they open.
    (void)platform::accept_only_with_data(
        *listener, std::chrono::ceil<std::chrono::seconds>(config.limits.read_deadline));
    auto poller = platform::EventPoller::create();
    if (!poller || !poller->add(*listener, kListenerKey) || !poller->add(stop_signal, kStopKey)) return;
    auto port = platform::bound_port(*listener);
    if (!port) return;
    bound(*port);
    Listener(config, state, *poller).run(*listener);
}

}  // namespace

FileServerControl::FileServerControl() : stop_signal_(make_stop_signal()) {}

void FileServerControl::stop() { stop_signal_.raise(); }

std::optional<std::uint16_t> FileServerControl::wait_until_bound() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return phase_ != Phase::starting; });
    if (phase_ != Phase::bound) return std::nullopt;
    return port_;
}

void FileServerControl::report(Phase phase, std::uint16_t port) {
    {
        std::lock_guard lock(mutex_);
        phase_ = phase;
        port_ = port;
    }
    changed_.notify_all();
}

void file_server_loop(const FileServerConfig& config, FileServerState state,
                      std::atomic<bool>& server_started, FileServerControl& control) {
    // However the loop ends (a failed bind, a stop, a panic), the flag is cleared and waiters released.
    struct Ended {
        std::atomic<bool>& started;
        FileServerControl& control;
        ~Ended() {
            started.exchange(false);
            control.report(FileServerControl::Phase::ended);
        }
    } ended{server_started, control};
    listen_and_serve(config, state, control.stop_signal_,
                     [&](std::uint16_t port) { control.report(FileServerControl::Phase::bound, port); });
}

bool serve_connection(const platform::Socket& socket, std::string_view request_line, FileServerState state,
                      std::string_view allow_origin) {
    RequestDecision decision = decide_request(request_line);
    if (auto* refusal = std::get_if<Refusal>(&decision)) return write_status(socket, refusal->status);
    if (auto* query = std::get_if<LibQuery>(&decision))
        return serve_query(socket, *query, state, allow_origin);
    return false;
}

std::string folder_serve_base(std::uint16_t port, std::string_view token) {
    std::string base = "http://127.0.0.1:" + std::to_string(port) + "/lib?t=";
    base.append(token);
    base.append("&path=");
    return base;
}

}  // namespace lirva::services
