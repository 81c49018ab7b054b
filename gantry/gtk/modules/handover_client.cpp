/*
 * Lets a later process find the running one over a Unix socket and pass it a frame.
 * connect_to_running comes first. With the socket it returns, hand_over writes the whole frame and
 * then blocks until one acknowledgement byte comes back.
 */
#include "handover_client.h"

#include "handover_server.h"

namespace gantry::modules {

using gtk::GErrorOut;
using gtk::GRef;

namespace {

// A running process whose listen queue is full answers "would block" at once; it is there, only busy.
constexpr gulong busy_retry_microseconds = 50 * 1000;
constexpr int busy_retries = 2400;  // two minutes

}  // namespace

base::Result<std::optional<GRef<GSocket>>> connect_to_running(const std::string& socket_path) {
    auto address = GRef<GSocketAddress>::adopt(g_unix_socket_address_new(socket_path.c_str()));
    // A fresh socket is made for each attempt. A missing path or a refused connection means nobody
    // listens. Would-block is retried every 50 ms, up to 2401 attempts in all (about two minutes),
    // and any other error fails.
    for (int attempt = 0;; ++attempt) {
        GErrorOut error;
        auto socket = GRef<GSocket>::adopt(
            g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, error.out()));
        if (!socket) return base::fail(std::string("cannot create a socket: ") + error.message());
        GError* raw = nullptr;
        if (g_socket_connect(socket.get(), address.get(), nullptr, &raw)) return std::optional(std::move(socket));
        const gtk::GErrorPtr refused(raw);
        if (g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
            g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
            return std::optional<GRef<GSocket>>{};
        if (!g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK) || attempt == busy_retries)
            return base::fail("cannot reach the running instance at " + socket_path + ": " + raw->message);
        g_usleep(busy_retry_microseconds);
    }
}

base::Result<void> hand_over(GSocket* socket, std::string_view frame) {
    GErrorOut error;
    while (!frame.empty()) {
        // g_socket_send may send less than asked, so the rest of the frame is sent again until
        // none is left.
        const gssize sent = g_socket_send(socket, frame.data(), frame.size(), nullptr, error.out());
        if (sent < 0) return base::fail(std::string("cannot hand the arguments over: ") + error.message());
        frame.remove_prefix(std::size_t(sent));
    }
    char ack = 0;
    const gssize got = g_socket_receive(socket, &ack, 1, nullptr, error.out());
    if (got < 0) return base::fail(std::string("the running instance did not acknowledge: ") + error.message());
    // Zero bytes means the running process closed the connection without acknowledging; a
    // different byte counts the same.
    if (got == 0 || ack != handover_ack) return base::fail("the running instance did not acknowledge");
    return {};
}

}  // namespace gantry::modules
