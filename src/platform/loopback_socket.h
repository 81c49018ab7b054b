#pragma once
// TCP on the IPv4 loopback address, the one kind of socket the shell's servers use.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "platform/system_handle.h"

namespace lirva::platform {

// Binds 127.0.0.1:port (0 lets the system choose) without the address-reuse option and listens.
// The socket is non-blocking, so accepting never waits.
base::Result<Socket> listen_loopback(std::uint16_t port);

// For protocols where the client speaks first: a connection is handed to accept only once its first
// bytes have arrived (or `wait` has passed), which saves the listener a wake-up per connection. Windows
// has no such option and answers a failure; callers take it as an optimisation only.
base::Result<void> accept_only_with_data(const Socket& listener, std::chrono::seconds wait);

// A client connection to 127.0.0.1:port; connecting waits, and so do its writes.
base::Result<Socket> connect_loopback(std::uint16_t port);

// The port a listening socket is bound to.
base::Result<std::uint16_t> bound_port(const Socket& listener);

// One pending connection; empty when none is waiting (or it was aborted meanwhile). The connection
// blocks on writes; reads through receive_available never wait.
base::Result<std::optional<Socket>> accept_connection(const Socket& listener);

struct Received {
    std::size_t bytes;  // 0 without would_block: the peer ended its stream
    bool would_block;
};

// Reads what has arrived, without waiting.
base::Result<Received> receive_available(const Socket& socket, std::span<char> buffer);

// Makes writes answer at once when the socket's buffer is full, so that the writer bounds its own wait
// (wait_writable). The system's send timeout cannot: it starts again with every page the peer takes,
// so one large write can outlast it many times.
base::Result<void> make_writes_non_blocking(const Socket& socket);

// Waits until the socket has room for more bytes, or has failed (the next write then says how), or
// the deadline has passed; false at the deadline.
bool wait_writable(const Socket& socket, std::chrono::steady_clock::time_point deadline);

enum class MoreFollows { no, yes };

// Writes all bytes; false when the peer is gone, or when the socket's writes do not block and its
// buffer is full. With MoreFollows::yes the bytes may wait for what is written next, so a header and
// a small body leave in one segment.
bool send_all(const Socket& socket, std::string_view bytes, MoreFollows more = MoreFollows::no);

// Ends the connection so the reply survives unread request bytes. A close with unread bytes would send
// a reset that can destroy the reply in the peer's buffer, so when bytes are waiting our side is shut
// first and the peer's bytes are drained until it closes, `linger` runs out or `most` bytes have been
// drained; otherwise it returns at once. The socket's owner closes it afterwards.
void close_gracefully(const Socket& socket, std::chrono::milliseconds linger, std::size_t most = SIZE_MAX);

// Ends both directions of a connection now, from any thread: a read or write blocked on it returns,
// and the owner's close later resets it, dropping what is still queued for the peer. The handle stays
// open until its owner closes it.
void abort_connection(const Socket& socket);

// A write to a peer that has gone raises SIGPIPE in the writing thread; the shell wants a failed write
// instead. Windows has no such signal, so there it does nothing.
void block_broken_pipe_signal_in_this_thread();

}  // namespace lirva::platform
