/*
 * Builds the loopback server's fixed-form HTTP/1.1 replies as whole strings; write_status sends a
 * refusal through platform::send_all and answers its outcome.
 */
#include "services/loopback/http_responses.h"

#include "platform/loopback_socket.h"

namespace lirva::services {

std::string status_response(std::string_view status) {
    std::string reply = "HTTP/1.1 ";
    reply.append(status);
    reply.append("\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return reply;
}

std::string success_header(std::uint64_t size, std::string_view allow_origin) {
    std::string header =
        "HTTP/1.1 200 OK\r\n"
        "Content-Type: application/octet-stream\r\n"
        "Content-Length: ";
    // The length is the size given, so the caller must follow this header with exactly that many
    // bytes.
    header.append(std::to_string(size));
    header.append("\r\nAccess-Control-Allow-Origin: ");
    header.append(allow_origin);
    header.append(
        "\r\nCache-Control: no-store\r\n"
        "Connection: close\r\n\r\n");
    return header;
}

bool write_status(const platform::Socket& socket, std::string_view status) {
    return platform::send_all(socket, status_response(status));
}

}  // namespace lirva::services
