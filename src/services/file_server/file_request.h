#pragma once
// What the loopback file server makes of a request line, before the token and the files are consulted.
// Pure, so every byte sequence can be tried against it.
#include <string>
#include <string_view>
#include <variant>

namespace lirva::services {

inline constexpr std::string_view kBadRequest = "400 Bad Request";
inline constexpr std::string_view kForbidden = "403 Forbidden";
inline constexpr std::string_view kNotFound = "404 Not Found";

// The line is not text: the connection is closed without a reply.
struct NoReply {};

struct Refusal {
    std::string_view status;  // one of the three status texts above
};

// A request for "/lib" that carries a token; both values decoded, the last occurrence of each key.
struct LibQuery {
    std::string t;     // never empty
    std::string path;  // may be empty
};

using RequestDecision = std::variant<NoReply, Refusal, LibQuery>;

// line: the bytes up to and including the first line feed, or up to the end of the stream.
RequestDecision decide_request(std::string_view line);

}  // namespace lirva::services
