#include <vector>

#include "platform/event_poller.h"
#include "platform/loopback_socket.h"
#include "platform/native_windows.h"

namespace lirva::platform {
namespace {

// The port of one end, seen from that end (local) or from its peer.
std::optional<std::uint16_t> port_of(const Socket& socket, bool local) {
    sockaddr_in address{};
    int length = sizeof address;
    auto ask = local ? ::getsockname : ::getpeername;
    if (ask(socket_of(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
    return ::ntohs(address.sin_port);
}

}  // namespace

// Windows has no socket pair, so the pair is made over a loopback listener of its own that lives only
// for the handshake. Any local program could connect to it meanwhile, so the accepted end must be the
// peer of the end connected here.
base::Result<WakeSignal> WakeSignal::create() {
    auto listener = listen_loopback(0);
    if (!listener) return tl::unexpected(listener.error());
    auto port = bound_port(*listener);
    if (!port) return tl::unexpected(port.error());
    auto raiser = connect_loopback(*port);
    if (!raiser) return tl::unexpected(raiser.error());
    const auto raiser_port = port_of(*raiser, true);
    for (;;) {
        auto accepted = accept_connection(*listener);
        if (!accepted) return tl::unexpected(accepted.error());
        if (!*accepted) return base::system_failure(WSAECONNREFUSED);
        if (raiser_port && port_of(**accepted, false) == raiser_port)
            return WakeSignal(std::move(**accepted), std::move(*raiser));
    }
}

void WakeSignal::raise() {
    // Never read back: the byte keeps the watched end readable, so every later wait sees it too.
    const char one = 1;
    ::send(socket_of(raiser_), &one, 1, 0);
}

struct EventPoller::State {
    // Kept side by side, as WSAPoll wants the records in one array.
    std::vector<WSAPOLLFD> watched;
    std::vector<std::uint64_t> keys;
};

EventPoller::EventPoller(std::unique_ptr<State> state) : state_(std::move(state)) {}
EventPoller::EventPoller(EventPoller&&) noexcept = default;
EventPoller& EventPoller::operator=(EventPoller&&) noexcept = default;
EventPoller::~EventPoller() = default;

base::Result<EventPoller> EventPoller::create() { return EventPoller(std::make_unique<State>()); }

base::Result<void> EventPoller::add(const Socket& socket, std::uint64_t key) {
    state_->watched.push_back(WSAPOLLFD{socket_of(socket), POLLRDNORM, 0});
    state_->keys.push_back(key);
    return {};
}

void EventPoller::remove(const Socket& socket) {
    auto& watched = state_->watched;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (watched[i].fd != socket_of(socket)) continue;
        watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
        state_->keys.erase(state_->keys.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

std::vector<std::uint64_t> EventPoller::wait(int timeout_ms) {
    auto& watched = state_->watched;
    std::vector<std::uint64_t> keys;
    // WSAPoll refuses an empty set; there is nothing to wait for but the time.
    if (watched.empty()) {
        ::Sleep(timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
        return keys;
    }
    if (::WSAPoll(watched.data(), static_cast<ULONG>(watched.size()), timeout_ms) <= 0) return keys;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (watched[i].revents != 0) keys.push_back(state_->keys[i]);
        watched[i].revents = 0;
    }
    return keys;
}

}  // namespace lirva::platform
