#pragma once
// Both ends of one loopback connection, and reading a socket to its end, through the platform's own calls.
#include <string>

#include "platform/event_poller.h"
#include "platform/loopback_socket.h"

namespace lirva::testing {

struct ConnectedSockets {
    platform::Socket listener;
    platform::Socket client;
    platform::Socket server;
};

// Waits up to ten seconds for data or the peer's end.
inline bool wait_readable(const platform::Socket& socket) {
    auto poller = platform::EventPoller::create();
    return poller && poller->add(socket, 1) && !poller->wait(10'000).empty();
}

// Empty sockets when any step fails.
inline ConnectedSockets connect_sockets() {
    ConnectedSockets pair;
    auto listener = platform::listen_loopback(0);
    if (!listener) return pair;
    auto client = platform::connect_loopback(*platform::bound_port(*listener));
    if (!client || !wait_readable(*listener)) return pair;
    auto server = platform::accept_connection(*listener);
    if (!server || !*server) return pair;
    return ConnectedSockets{std::move(*listener), std::move(*client), std::move(**server)};
}

// Everything until the peer ends its stream; "<error>" marks a failed or stalled read.
inline std::string read_to_end(const platform::Socket& socket) {
    std::string all;
    char buffer[65536];
    for (;;) {
        if (!wait_readable(socket)) return all + "<error>";
        auto got = platform::receive_available(socket, buffer);
        if (!got) return all + "<error>";
        if (got->would_block) continue;
        if (got->bytes == 0) return all;
        all.append(buffer, got->bytes);
    }
}

}  // namespace lirva::testing
