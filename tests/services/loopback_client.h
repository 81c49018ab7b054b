#pragma once
// A raw TCP client for the loopback servers: sends bytes, reads the whole reply.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace lirva::testing {

// Connected to 127.0.0.1:port; reads give up after a generous timeout so a broken server cannot
// hang the test run. A small receive buffer makes the server's writes soon wait on the client; a small
// segment size also keeps the server's send buffer small, which the system sizes by segments.
inline base::UniqueFd connect_loopback(std::uint16_t port, int receive_buffer = 0, int segment_size = 0) {
    base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    timeval timeout{60, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (receive_buffer > 0)
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    if (segment_size > 0) ::setsockopt(fd.get(), IPPROTO_TCP, TCP_MAXSEG, &segment_size, sizeof segment_size);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
    return fd;
}

inline bool send_text(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// Everything until the server closes; "<reset>" or "<timeout>" is appended when the stream did not end
// cleanly.
inline std::string read_reply(int fd) {
    std::string reply;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got == 0) return reply;
        if (got < 0) return reply + (errno == EAGAIN ? "<timeout>" : "<reset>");
        reply.append(buffer, static_cast<size_t>(got));
    }
}

inline std::string exchange(std::uint16_t port, std::string_view request) {
    base::UniqueFd fd = connect_loopback(port);
    if (!fd || !send_text(fd.get(), request)) return "<no connection>";
    return read_reply(fd.get());
}

// Percent-encodes every byte outside the unreserved set, as the page's URI-component encoding does.
inline std::string encode_component(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' ||
            c == '\'' || c == '(' || c == ')') {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded.push_back('%');
            encoded.push_back(kDigits[c >> 4]);
            encoded.push_back(kDigits[c & 0x0F]);
        }
    }
    return encoded;
}

}  // namespace lirva::testing
