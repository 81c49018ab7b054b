#include "services/file_server/file_server.h"

#include <system_error>
#include <thread>

#include "base/panic.h"
#include "platform/file_transfer.h"
#include "platform/loopback_socket.h"
#include "services/file_server/file_request.h"
#include "services/loopback/connection_workers.h"
#include "services/loopback/http_responses.h"
#include "services/loopback/waiting_connections.h"

namespace lirva::services {
namespace {

constexpr std::uint64_t kListenerKey = 0;
constexpr std::uint64_t kStopKey = 1;
static_assert(WaitingConnections::kFirstKey > kStopKey);

constexpr std::string_view kUnavailable = "503 Service Unavailable";

// What a worker's reply came to, which decides how its connection is closed.
enum class Reply {
    none,     // not written whole
    refusal,  // an error response, written whole
    file,     // a file, sent whole
};

// Judges a transfer span by span: each full span of the window must have moved the minimum.
class Pace {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Pace(const FileServerLimits& limits)
        : window_(limits.rate_window),
          least_(limits.min_send_rate * static_cast<std::uint64_t>(limits.rate_window.count()) / 1000) {}

    // No wait may outlast the span being judged, so a slow reader is cut within the span it failed.
    Clock::time_point span_end() const { return span_start_ + window_; }

    bool keeps_up(std::uint64_t moved) {
        auto now = Clock::now();
        if (now < span_end()) return true;
        if (moved - moved_at_start_ < least_) return false;
        span_start_ = now;
        moved_at_start_ = moved;
        return true;
    }

  private:
    const std::chrono::milliseconds window_;
    const std::uint64_t least_;
    Clock::time_point span_start_ = Clock::now();
    std::uint64_t moved_at_start_ = 0;
};

// Exactly `size` bytes from the file's start: a file that grew since it was opened is cut at the
// announced length, one that shrank leaves the client short.
bool send_body(const platform::Socket& socket, const platform::File& file, std::uint64_t size,
               const FileServerLimits& limits) {
    Pace pace(limits);
    for (std::uint64_t moved = 0; moved < size;) {
        auto part = platform::send_file_part(socket, file, moved, size - moved);
        if (!part || (part->bytes == 0 && !part->socket_full)) return false;
        if (part->socket_full) (void)platform::wait_writable(socket, pace.span_end());
        moved += part->bytes;
        if (!pace.keeps_up(moved)) return false;
    }
    return true;
}

Reply refuse(const platform::Socket& socket, std::string_view status) {
    return write_status(socket, status) ? Reply::refusal : Reply::none;
}

Reply serve_file(const platform::Socket& socket, const std::string& path, FileServerState state,
                 const FileServerConfig& config) {
    auto served = open_served_file(path, state.files);
    if (!served) return refuse(socket, kNotFound);
    // The header fits the empty send buffer of a new connection.
    if (!platform::send_all(socket, success_header(served->file.size, config.allow_origin),
                            platform::MoreFollows::yes))
        return Reply::none;
    return send_body(socket, served->file.file, served->file.size, config.limits) ? Reply::file : Reply::none;
}

// Only a file request with this run's token reaches a worker. Its line is decided again here, since the
// workers' jobs, shared by the loopback servers, carry lines rather than decisions.
void handle_job(ConnectionJob& job, const FileServerConfig& config, FileServerState state) {
    if (!platform::make_writes_non_blocking(job.socket)) return;
    const LibQuery query = std::get<LibQuery>(decide_request(job.request_line));
    switch (serve_file(job.socket, query.path, state, config)) {
        // Only a whole file is worth waiting for the client to finish with.
        case Reply::file:
            return platform::close_gracefully(job.socket, config.limits.close_linger);
        // A refused client may keep sending for as long as it likes; it gets a moment, not the worker.
        case Reply::refusal:
            return platform::close_gracefully(job.socket, config.limits.refusal_linger,
                                              config.limits.refusal_drain);
        // After a failed or cut transfer the bytes still queued for the client are dropped, so a slow
        // reader holds no kernel memory either.
        case Reply::none:
            return platform::abort_connection(job.socket);
    }
}

// Refused on the listener's thread, so it must not wait: the reply fits the empty send buffer of a
// new connection, and the request bytes that have arrived are read first, so the close does not turn
// into a reset that could wipe the reply.
void refuse_at_once(const platform::Socket& socket, std::string_view status, const FileServerLimits& limits) {
    if (write_status(socket, status))
        platform::close_gracefully(socket, std::chrono::milliseconds(0), limits.refusal_drain);
}

// A request that opens no file is answered by the listener itself: a client without this run's token
// never takes a worker, so however many of them keep coming, the page's requests find one free.
bool answered_without_worker(const ConnectionJob& job, FileServerState state,
                             const FileServerLimits& limits) {
    RequestDecision decision = decide_request(job.request_line);
    if (std::holds_alternative<NoReply>(decision)) {
        platform::abort_connection(job.socket);
        return true;
    }
    if (auto* refusal = std::get_if<Refusal>(&decision)) {
        refuse_at_once(job.socket, refusal->status, limits);
        return true;
    }
    if (!token_matches(std::get<LibQuery>(decision).t, serve_token(state.token))) {
        refuse_at_once(job.socket, kForbidden, limits);
        return true;
    }
    return false;
}

class Listener {
  public:
    Listener(const FileServerConfig& config, FileServerState state, platform::EventPoller& poller)
        : waiting_(poller, WaitingLimits{config.limits.max_request_line, config.limits.read_deadline,
                                         config.limits.max_waiting_connections}),
          workers_(config.limits.max_connection_threads,
                   [&config, state](ConnectionJob& job) { handle_job(job, config, state); }),
          limits_(config.limits),
          state_(state),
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
        if (!job || answered_without_worker(*job, state_, limits_)) return;
        if (auto refused = workers_.try_run(std::move(*job)))
            refuse_at_once(refused->socket, kUnavailable, limits_);
    }

    WaitingConnections waiting_;
    ConnectionWorkers workers_;  // its destructor ends the connections being served
    const FileServerLimits& limits_;
    const FileServerState state_;
    platform::EventPoller& poller_;
};

void listen_and_serve(const FileServerConfig& config, FileServerState state, const platform::Socket& listener,
                      const platform::WakeSignal& stop_signal) {
    auto poller = platform::EventPoller::create();
    if (!poller || !poller->add(listener, kListenerKey) || !poller->add(stop_signal, kStopKey)) return;
    Listener(config, state, *poller).run(listener);
}

// The configured port, else one of the system's choice: a port held by another program must not
// leave the page without its files, nor send its requests to that program.
base::Result<platform::Socket> bind_listener(std::uint16_t port) {
    auto listener = platform::listen_loopback(port);
    if (!listener && port != 0) listener = platform::listen_loopback(0);
    return listener;
}

}  // namespace

base::Result<std::unique_ptr<FileServer>> FileServer::start(FileServerConfig config, FileServerState state) {
    auto listener = bind_listener(config.port);
    if (!listener) return tl::unexpected(listener.error());
    auto port = platform::bound_port(*listener);
    if (!port) return tl::unexpected(port.error());
    // Only an optimisation: without it, connections are accepted as soon as they open.
    (void)platform::accept_only_with_data(
        *listener, std::chrono::ceil<std::chrono::seconds>(config.limits.read_deadline));
    auto stop = platform::WakeSignal::create();
    if (!stop) return tl::unexpected(stop.error());
    std::unique_ptr<FileServer> server(new FileServer(std::move(config), state, std::move(*stop), *port));
    try {
        server->listener_ = std::thread([s = server.get(), socket = std::move(*listener)] {
            base::catch_panic([&] { listen_and_serve(s->config_, s->state_, socket, s->stop_signal_); });
        });
    } catch (const std::system_error& e) {
        return base::fail(std::string("failed to spawn thread: ") + e.what());
    }
    return server;
}

FileServer::FileServer(FileServerConfig config, FileServerState state, platform::WakeSignal stop,
                       std::uint16_t port)
    : config_(std::move(config)), state_(state), stop_signal_(std::move(stop)), port_(port) {}

FileServer::~FileServer() {
    stop_signal_.raise();
    if (listener_.joinable()) listener_.join();
}

std::string folder_serve_base(std::uint16_t port, std::string_view token) {
    std::string base = "http://127.0.0.1:" + std::to_string(port) + "/lib?t=";
    base.append(token);
    base.append("&path=");
    return base;
}

}  // namespace lirva::services
