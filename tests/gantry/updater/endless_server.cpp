/*
 * Implements EndlessServer: the constructor listens on loopback and starts a thread that accepts a
 * single connection, completes the TLS handshake, reads the request head and then writes 64 KiB
 * pieces until it is stopped, the cap is reached or a write fails. The destructor sets stopping_
 * and shuts the sockets down so that a blocked accept, read or write returns; client_ shares the
 * open connection with it across threads.
 */
#include "endless_server.h"

#include "support/loopback_http_server.h"

#include <sys/socket.h>

#include <csignal>
#include <stdexcept>
#include <string_view>

namespace gantry::testing {
namespace {

// Writes until everything is out and answers false on the first failed write, such as after the
// client has closed the connection.
bool write_all(SSL* ssl, std::string_view bytes) {
    while (!bytes.empty()) {
        const int sent = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// The head is read only to be discarded: up to the blank line that ends it, or once 64 KiB or more
// has arrived; a closed or failed read answers false.
bool read_head(SSL* ssl) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0) return false;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

}  // namespace

EndlessServer::EndlessServer(SSL_CTX* tls, std::uint64_t cap) : tls_(tls), cap_(cap) {
    // A client that has gone must not end the test run with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    auto [listener, port] = lirva::testing::listen_on_loopback(4);
    listener_ = std::move(listener);
    port_ = port;
    thread_ = std::thread([this] { serve(); });
}

EndlessServer::~EndlessServer() {
    stopping_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);  // wakes the accept
    if (const int client = client_.load(); client >= 0) ::shutdown(client, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
}

std::string EndlessServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::uint64_t EndlessServer::body_sent() {
    // Joining first makes the read of sent_ free of races; afterwards the server thread has ended
    // and later calls answer the same count.
    if (thread_.joinable()) thread_.join();
    return sent_;
}

void EndlessServer::serve() {
    // Only one connection is ever accepted; later clients stay in the backlog.
    base::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) return;
    client_ = client.get();
    // client_ is published before stopping_ is read, while the destructor sets stopping_ before
    // reading client_, so at least one side sees the other and the connection is either shut down
    // or never used.
    if (stopping_) return;
    SSL* ssl = SSL_new(tls_);
    SSL_set_fd(ssl, client.get());
    if (SSL_accept(ssl) == 1 && read_head(ssl)) answer(ssl);
    SSL_free(ssl);
    // Cleared before client's UniqueFd closes the descriptor, so the destructor does not shut down
    // a closed descriptor.
    client_ = -1;
}

void EndlessServer::answer(SSL* ssl) {
    if (!write_all(ssl,
                   "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n"))
        return;
    std::string piece(64 * 1024, 'x');
    piece[0] = 'M';
    piece[1] = 'Z';
    while (!stopping_ && sent_ < cap_ && write_all(ssl, piece)) sent_ += piece.size();
    SSL_shutdown(ssl);
}

}  // namespace gantry::testing
