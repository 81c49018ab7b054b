/*
 * Implements the loopback TCP calls with Winsock. Every socket comes from new_socket, which starts
 * Winsock and makes the handle non-inheritable. The listener turns non-blocking after listen, and
 * each accepted connection is set back to blocking. Reads copy the per-call non-blocking flag of
 * Linux by polling with no wait before recv, and failures carry WSAGetLastError's number.
 */
#include <ws2tcpip.h>

#include <algorithm>

#include "platform/deadline.h"
#include "platform/loopback_socket.h"
#include "platform/native_windows.h"

namespace lirva::platform {
namespace {

// Winsock is started once, on first use, and cleaned up when the process ends.
class Winsock {
  public:
    // The function-local static runs WSAStartup on the first call only, even with several threads,
    // and its destructor runs WSACleanup at process exit.
    static void ensure() { static Winsock started; }

  private:
    Winsock() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { ::WSACleanup(); }
};

sockaddr_in loopback_address(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    return address;
}

Socket new_socket() {
    Winsock::ensure();
    return adopt_socket(
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
}

bool set_blocking(const Socket& socket, bool blocking) {
    // FIONBIO takes the opposite sense: 1 means non-blocking.
    u_long non_blocking = blocking ? 0 : 1;
    return ::ioctlsocket(socket_of(socket), FIONBIO, &non_blocking) == 0;
}

// Waits up to timeout_ms for data or the peer's end; false on timeout or failure.
bool wait_readable(const Socket& socket, int timeout_ms) {
    WSAPOLLFD waiting{socket_of(socket), POLLRDNORM, 0};
    // Only one ready descriptor counts; 0 (timeout) and SOCKET_ERROR (failure) both answer false.
    return ::WSAPoll(&waiting, 1, timeout_ms) == 1;
}

}  // namespace

base::Result<Socket> listen_loopback(std::uint16_t port) {
    Socket socket = new_socket();
    if (!socket) return last_socket_error();
    // Without it another program could bind the same port over ours and take our connections.
    BOOL exclusive = TRUE;
    if (::setsockopt(socket_of(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                     reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0)
        return last_socket_error();
    sockaddr_in address = loopback_address(port);
    if (::bind(socket_of(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return last_socket_error();
    if (::listen(socket_of(socket), SOMAXCONN) != 0) return last_socket_error();
    // Non-blocking, so accept_connection answers empty at once when no connection is waiting.
    if (!set_blocking(socket, false)) return last_socket_error();
    return socket;
}

base::Result<Socket> connect_loopback(std::uint16_t port) {
    Socket socket = new_socket();
    if (!socket) return last_socket_error();
    sockaddr_in address = loopback_address(port);
    if (::connect(socket_of(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return last_socket_error();
    return socket;
}

base::Result<void> accept_only_with_data(const Socket&, std::chrono::seconds) {
    return base::system_failure(WSAEOPNOTSUPP);
}

base::Result<std::uint16_t> bound_port(const Socket& listener) {
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(socket_of(listener), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return last_socket_error();
    return ::ntohs(address.sin_port);
}

base::Result<std::optional<Socket>> accept_connection(const Socket& listener) {
    // accept makes a new handle without new_socket's no-inherit flag, so inheritance is cleared by
    // hand below.
    Socket accepted = adopt_socket(::accept(socket_of(listener), nullptr, nullptr));
    if (!accepted) {
        int error = ::WSAGetLastError();
        // WSAECONNRESET is a peer that dropped the connection before it was taken. Together with
        // would-block and an interrupt, it answers empty so the caller can retry later.
        if (error == WSAEWOULDBLOCK || error == WSAECONNRESET || error == WSAEINTR) return std::nullopt;
        return base::system_failure(error);
    }
    // An accepted socket takes the listener's non-blocking mode; its writes are meant to wait.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(socket_of(accepted)), HANDLE_FLAG_INHERIT, 0);
    if (!set_blocking(accepted, true)) return last_socket_error();
    return accepted;
}

base::Result<Received> receive_available(const Socket& socket, std::span<char> buffer) {
    // Windows has no per-call non-blocking flag: a read is only made once something has arrived.
    if (!wait_readable(socket, 0)) return Received{0, true};
    int got = ::recv(socket_of(socket), buffer.data(), static_cast<int>(buffer.size()), 0);
    if (got >= 0) return Received{static_cast<std::size_t>(got), false};
    if (::WSAGetLastError() == WSAEWOULDBLOCK) return Received{0, true};
    return last_socket_error();
}

base::Result<void> make_writes_non_blocking(const Socket& socket) {
    // This switches the whole socket, so a plain recv would stop waiting too; receive_available
    // polls first anyway.
    if (!set_blocking(socket, false)) return last_socket_error();
    return {};
}

bool wait_writable(const Socket& socket, std::chrono::steady_clock::time_point deadline) {
    WSAPOLLFD waiting{socket_of(socket), POLLWRNORM, 0};
    // Any answer but a timeout counts as writable, a WSAPoll failure included, so the next send
    // reports what went wrong.
    return ::WSAPoll(&waiting, 1, milliseconds_until(deadline)) != 0;
}

// Windows sends what it has at once; the Nagle delay already joins a header and a small body.
bool send_all(const Socket& socket, std::string_view bytes, MoreFollows) {
    while (!bytes.empty()) {
        int sent = ::send(socket_of(socket), bytes.data(), static_cast<int>(bytes.size()), 0);
        // 0 or SOCKET_ERROR ends the write with false, including WSAEWOULDBLOCK on a non-blocking
        // socket whose buffer is full.
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void close_gracefully(const Socket& socket, std::chrono::milliseconds linger, std::size_t most) {
    u_long waiting = 0;
    // FIONREAD counts bytes that arrived but were not read. With none, a plain close cannot cause
    // a reset, so the function returns at once.
    if (::ioctlsocket(socket_of(socket), FIONREAD, &waiting) != 0 || waiting == 0) return;
    if (::shutdown(socket_of(socket), SD_SEND) != 0) return;
    auto deadline = std::chrono::steady_clock::now() + linger;
    char discard[4096];
    // Each round waits only until the shared deadline, so the whole drain stays within `linger`.
    // Reads are capped by what is left of `most`: with most = 5000 they ask for 4096 and then 904.
    for (std::size_t drained = 0; drained < most && wait_readable(socket, milliseconds_until(deadline));) {
        int got =
            ::recv(socket_of(socket), discard, static_cast<int>(std::min(sizeof discard, most - drained)), 0);
        // The peer's end (0) or a failure stops the drain.
        if (got <= 0) return;
        drained += static_cast<std::size_t>(got);
    }
}

void abort_connection(const Socket& socket) {
    // A zero linger time makes the owner's close reset the connection rather than end it
    // gracefully.
    linger reset{1, 0};
    ::setsockopt(socket_of(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
                 sizeof reset);
    ::shutdown(socket_of(socket), SD_BOTH);
}

void block_broken_pipe_signal_in_this_thread() {}

}  // namespace lirva::platform
