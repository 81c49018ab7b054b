#pragma once
// TCP on the IPv4 loopback address, the one kind of socket the shell's servers use.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "gantry/result.h"
#include "platform/unique_fd.h"

namespace lirva::platform {

// Binds 127.0.0.1:port (0 lets the system choose) without the address-reuse option and listens.
// The socket is non-blocking, so accepting never waits.
gantry::Result<UniqueFd> listen_loopback(std::uint16_t port);

// The port a listening socket is bound to.
gantry::Result<std::uint16_t> bound_port(int listener);

// One pending connection, non-blocking; empty when none is waiting (or it was aborted meanwhile).
gantry::Result<std::optional<UniqueFd>> accept_connection(int listener);

struct Received {
    std::size_t bytes;  // 0 without would_block: the peer ended its stream
    bool would_block;
};

// Reads what has arrived on a non-blocking socket, without waiting.
gantry::Result<Received> receive_available(int socket, std::span<char> buffer);

// Turns a connection to blocking writes that give up after `stall` without progress.
gantry::Result<void> make_blocking(int socket, std::chrono::milliseconds stall);

// Writes all bytes; false when the peer is gone or the write stalled.
bool send_all(int socket, std::string_view bytes);

// Ends the connection so the reply survives unread request bytes: our side is shut first, then what the
// peer still sends is drained until it closes or `linger` runs out. A close with unread bytes would
// send a reset that can destroy the reply in the peer's buffer.
void close_gracefully(UniqueFd socket, std::chrono::milliseconds linger);

// A write to a peer that has gone raises SIGPIPE in the writing thread; the shell wants EPIPE instead.
void block_broken_pipe_signal_in_this_thread();

}  // namespace lirva::platform
