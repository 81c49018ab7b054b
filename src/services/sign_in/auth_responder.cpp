#include "services/sign_in/auth_responder.h"

#include <system_error>

#include "base/panic.h"
#include "platform/loopback_socket.h"
#include "services/loopback/waiting_connections.h"
#include "services/sign_in/auth_reply.h"

namespace lirva::services {
namespace {

constexpr std::uint64_t kListenerKey = 0;
constexpr std::uint64_t kStopKey = 1;
static_assert(WaitingConnections::kFirstKey > kStopKey);

struct Redirect {
    ConnectionJob job;
    AuthRedirect redirect;
};

// A connection that closed before sending a byte, or whose line is not text, carried no redirect: it is
// closed unanswered and the real one is still awaited. A line cut at the bound may end inside a
// character, so it is not judged as text.
std::optional<Redirect> redirect_in(std::optional<ConnectionJob> job) {
    if (!job || (job->request_line.empty() && !job->line_too_long)) return std::nullopt;
    auto redirect = job->line_too_long ? AuthRedirect{} : read_auth_redirect(job->request_line);
    if (!redirect) return std::nullopt;
    return Redirect{std::move(*job), std::move(*redirect)};
}

class FirstRequest {
  public:
    FirstRequest(platform::EventPoller& poller, const AuthLimits& limits)
        : poller_(poller),
          waiting_(poller, WaitingLimits{limits.max_request_line, limits.first_line_wait,
                                         limits.max_waiting_connections, true}) {}

    // The first connection that brings a redirect; empty when stopped or when accepting fails.
    std::optional<Redirect> wait(const platform::Socket& listener) {
        for (;;) {
            for (std::uint64_t key : poller_.wait(waiting_.expire_overdue())) {
                if (key == kStopKey) return std::nullopt;
                if (key != kListenerKey) {
                    if (auto found = redirect_in(waiting_.read(key))) return found;
                    continue;
                }
                auto accepted = accept_waiting(listener);
                if (!accepted) return std::nullopt;
                if (*accepted) return std::move(*accepted);
            }
        }
    }

  private:
    // Outer empty: accepting failed, which ends the responder silently. Inner empty: nothing yet.
    std::optional<std::optional<Redirect>> accept_waiting(const platform::Socket& listener) {
        for (;;) {
            auto accepted = platform::accept_connection(listener);
            if (!accepted) return std::nullopt;
            if (!*accepted) return std::optional<Redirect>();
            if (auto found = redirect_in(waiting_.add(std::move(**accepted)))) return found;
        }
    }

    platform::EventPoller& poller_;
    WaitingConnections waiting_;
};

void answer(Redirect found, const AuthReport& report, std::chrono::milliseconds linger) {
    const bool connected = found.redirect.code.has_value();
    // A failed write changes nothing of what follows.
    (void)platform::send_all(found.job.socket, auth_reply_header(connected));
    (void)platform::send_all(found.job.socket, auth_reply_body(connected));
    if (connected) report.focus();
    report.evaluate(auth_result_script(auth_result(found.redirect)));
    platform::close_gracefully(found.job.socket, linger);
}

void serve_one(platform::Socket listener, const platform::WakeSignal& stop, const AuthReport& report,
               const AuthLimits& limits) {
    auto poller = platform::EventPoller::create();
    if (!poller || !poller->add(listener, kListenerKey) || !poller->add(stop, kStopKey)) return;
    if (auto found = FirstRequest(*poller, limits).wait(listener))
        answer(std::move(*found), report, limits.close_linger);
}

}  // namespace

void AuthResponder::start(std::uint16_t port, AuthReport report, std::atomic<bool>& running) {
    // The last responder has cleared the flag; joining it also makes sure its socket is closed.
    stop();
    port_.reset();
    auto listener = platform::listen_loopback(port);
    if (!listener) {
        running.exchange(false);
        report.evaluate(auth_result_script(auth_failure("port-busy")));
        return;
    }
    auto signal = platform::WakeSignal::create();
    if (!signal) base::panic("cannot create the sign-in responder's stop signal: " + signal.error().message);
    stop_signal_ = std::move(*signal);
    port_ = platform::bound_port(*listener).value_or(port);
    thread_ = std::thread([this, listener = std::move(*listener), report = std::move(report), &running,
                           stop = &*stop_signal_]() mutable {
        platform::block_broken_pipe_signal_in_this_thread();
        base::catch_panic([&] { serve_one(std::move(listener), *stop, report, limits_); });
        running.exchange(false);
    });
}

void AuthResponder::stop() {
    if (stop_signal_) stop_signal_->raise();
    if (thread_.joinable()) thread_.join();
    stop_signal_.reset();
}

}  // namespace lirva::services
