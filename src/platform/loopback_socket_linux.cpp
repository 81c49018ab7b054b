/*
 * Implements the loopback TCP calls with POSIX sockets. The listener is non-blocking, while
 * accepted and client sockets block; all of them are close-on-exec. Reads through
 * receive_available pass MSG_DONTWAIT, so they never wait whatever the socket's mode. Calls that a
 * signal can interrupt retry on EINTR, and failures carry errno.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>

#include "base/system_error.h"
#include "platform/deadline.h"
#include "platform/descriptor_linux.h"
#include "platform/loopback_socket.h"

namespace lirva::platform {
namespace {

// Port and address go into network byte order; INADDR_LOOPBACK is 127.0.0.1.
sockaddr_in loopback_address(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

base::Result<Socket> listen_loopback(std::uint16_t port) {
    auto socket = adopt_descriptor<Socket>(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) return base::system_failure(errno);
    // Here this only lets a new run bind while connections of the last run linger in TIME_WAIT (the
    // server closes first, so every served file leaves one for a minute); it never lets two
    // processes listen on one port, unlike the Windows option of the same name.
    int reuse = 1;
    if (::setsockopt(descriptor(socket), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0)
        return base::system_failure(errno);
    sockaddr_in address = loopback_address(port);
    if (::bind(descriptor(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return base::system_failure(errno);
    if (::listen(descriptor(socket), SOMAXCONN) != 0) return base::system_failure(errno);
    return socket;
}

base::Result<Socket> connect_loopback(std::uint16_t port) {
    auto socket = adopt_descriptor<Socket>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return base::system_failure(errno);
    sockaddr_in address = loopback_address(port);
    if (::connect(descriptor(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return base::system_failure(errno);
    return socket;
}

base::Result<void> accept_only_with_data(const Socket& listener, std::chrono::seconds wait) {
    int seconds = static_cast<int>(wait.count());
    if (::setsockopt(descriptor(listener), IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds) != 0)
        return base::system_failure(errno);
    return {};
}

base::Result<std::uint16_t> bound_port(const Socket& listener) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(descriptor(listener), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return base::system_failure(errno);
    // The port comes back in network order; after a listen on port 0 it is the one the system
    // chose.
    return ntohs(address.sin_port);
}

base::Result<std::optional<Socket>> accept_connection(const Socket& listener) {
    int fd = ::accept4(descriptor(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return adopt_descriptor<Socket>(fd);
    // EAGAIN means no connection was waiting, ECONNABORTED one the peer dropped before it was
    // taken, and EINTR a signal. All three answer empty, so the caller can try again later.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR)
        return std::nullopt;
    return base::system_failure(errno);
}

base::Result<Received> receive_available(const Socket& socket, std::span<char> buffer) {
    for (;;) {
        ssize_t got = ::recv(descriptor(socket), buffer.data(), buffer.size(), MSG_DONTWAIT);
        // A count of 0 is the peer's end of stream, told apart from "nothing yet" by would_block
        // staying false.
        if (got >= 0) return Received{static_cast<std::size_t>(got), false};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Received{0, true};
        return base::system_failure(errno);
    }
}

base::Result<void> make_writes_non_blocking(const Socket& socket) {
    int on = 1;
    // FIONBIO switches the whole socket, not only its writes; receive_available is unaffected
    // because it never waits anyway.
    if (::ioctl(descriptor(socket), FIONBIO, &on) != 0) return base::system_failure(errno);
    return {};
}

bool wait_writable(const Socket& socket, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd waiting{descriptor(socket), POLLOUT, 0};
        int ready = ::poll(&waiting, 1, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // A poll error other than EINTR also returns true, so the next write reports it; only a
        // timeout (0) answers false.
        return ready != 0;
    }
}

bool send_all(const Socket& socket, std::string_view bytes, MoreFollows more) {
    // MSG_NOSIGNAL keeps a write to a closed peer from raising SIGPIPE; MSG_MORE lets the kernel
    // hold the bytes for the next send.
    const int flags = MSG_NOSIGNAL | (more == MoreFollows::yes ? MSG_MORE : 0);
    while (!bytes.empty()) {
        ssize_t sent = ::send(descriptor(socket), bytes.data(), bytes.size(), flags);
        if (sent < 0 && errno == EINTR) continue;
        // A non-blocking socket with a full buffer fails here with EAGAIN, and false is answered;
        // the caller cannot tell how much was sent.
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void close_gracefully(const Socket& socket, std::chrono::milliseconds linger, std::size_t most) {
    char probe;
    // Peeks at one byte without waiting. A 0 (peer closed) or an error (nothing waiting) means no
    // unread bytes, so there is nothing to drain.
    if (::recv(descriptor(socket), &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return;
    if (::shutdown(descriptor(socket), SHUT_WR) != 0) return;
    auto deadline = std::chrono::steady_clock::now() + linger;
    char discard[4096];
    // Reads at most 4096 bytes at a time; with most = 6000 the reads ask for 4096 and then at most
    // 1904.
    for (std::size_t drained = 0; drained < most;) {
        pollfd waiting{descriptor(socket), POLLIN, 0};
        int ready = ::poll(&waiting, 1, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        ssize_t got =
            ::recv(descriptor(socket), discard, std::min(sizeof discard, most - drained), MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return;
        drained += static_cast<std::size_t>(got);
    }
}

void abort_connection(const Socket& socket) {
    // l_onoff 1 with l_linger 0 makes the owner's later close send a reset at once instead of a
    // graceful end.
    linger reset{1, 0};
    ::setsockopt(descriptor(socket), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::shutdown(descriptor(socket), SHUT_RDWR);
}

void block_broken_pipe_signal_in_this_thread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace lirva::platform
