#pragma once
// The loopback file server's only two kinds of reply.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system_handle.h"

namespace lirva::services {

// The empty refusal: status line, "Content-Length: 0", "Connection: close" and nothing else, so the
// page sees a failed fetch rather than a readable status.
std::string status_response(std::string_view status);

// The six header lines before a file's bytes.
std::string success_header(std::uint64_t size, std::string_view allow_origin);

// Writes status_response; a failed write is ignored by the server, which only learns it here.
bool write_status(const platform::Socket& socket, std::string_view status);

}  // namespace lirva::services
