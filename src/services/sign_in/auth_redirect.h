#pragma once
// What the browser's redirect to the sign-in responder carries, read from its request line alone.
#include <optional>
#include <string>
#include <string_view>

namespace lirva::services {

struct AuthRedirect {
    std::optional<std::string> code;
    std::optional<std::string> error;
    std::optional<std::string> state;  // the page's own value, handed back so the page can check it
};

// The request target: the piece between the first and the second single space (to the end of the
// line, its line break included, when there is no second space); empty without a space.
std::string_view request_target(std::string_view line);

// The query's `code`, `error` and `state`, keys compared raw, values percent-decoded, the last
// occurrence winning. Empty when the line is not UTF-8: such a line is no redirect.
std::optional<AuthRedirect> read_auth_redirect(std::string_view line);

}  // namespace lirva::services
