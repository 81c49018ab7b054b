#pragma once
// The one-shot loopback responder that catches the browser's redirect after the provider's consent
// screen, answers the tab with a short page and hands the result to the page.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/event_poller.h"

namespace lirva::services {

// How the responder reaches the window that started the sign-in; both may be called from its thread.
struct AuthReport {
    std::function<void()> focus;
    std::function<void(std::string script)> evaluate;
};

struct AuthLimits {
    std::size_t max_request_line = 8 * 1024;  // bytes, line feed included
    // Browsers open speculative connections that may never carry a request; such a connection is
    // closed after this long and the responder waits on for the real one.
    std::chrono::milliseconds first_line_wait{10'000};
    std::size_t max_waiting_connections = 64;
    std::chrono::milliseconds close_linger{2'000};
};

// Owns the responder's thread: at most one at a time, stopped and joined by stop() or the destructor.
// start() and stop() are called from one thread.
class AuthResponder {
  public:
    explicit AuthResponder(AuthLimits limits = {}) : limits_(limits) {}
    ~AuthResponder() { stop(); }
    AuthResponder(const AuthResponder&) = delete;
    AuthResponder& operator=(const AuthResponder&) = delete;

    // Binds 127.0.0.1:port (0 lets the system choose) and waits on a thread of its own for one
    // request. When the bind fails, `running` is cleared and "port-busy" reported at once; otherwise
    // the thread clears it when it ends. The caller has claimed `running`, so no responder runs.
    // Throws std::system_error when the system refuses the thread.
    void start(std::uint16_t port, AuthReport report, std::atomic<bool>& running);

    // The bound port of the responder started last (tests start on port 0).
    std::optional<std::uint16_t> port() const { return port_; }

    // Ends a waiting responder without a report, then joins its thread.
    void stop();

  private:
    const AuthLimits limits_;
    std::optional<platform::WakeSignal> stop_signal_;
    std::optional<std::uint16_t> port_;
    std::thread thread_;
};

}  // namespace lirva::services
