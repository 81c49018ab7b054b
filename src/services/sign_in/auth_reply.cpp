/*
 * Builds both replies of the sign-in responder. The tab gets a fixed HTML prefix followed by one
 * of two messages, with a header that states the body's length. auth_result chooses between the
 * redirect's code and its error, and auth_result_script wraps that choice in a guarded JavaScript
 * call for the page.
 */
#include "services/sign_in/auth_reply.h"

#include <nlohmann/json.hpp>
#include <string_view>

namespace lirva::services {
namespace {

constexpr std::string_view kPageStart =
    "<!doctype html><meta name=viewport content='width=device-width,initial-scale=1'><title>Lirva</title>"
    "<style>body{margin:18vh 8vw;font:17px/1.5 system-ui,sans-serif;color:#1F1F23;background:#FAF6F1}"
    "b{font-weight:600}</style><p><b>Lirva</b></p><p>";
constexpr std::string_view kConnected = "Connected. You can close this tab \u2014 Lirva has your library.";
constexpr std::string_view kNotConnected = "Not connected. Return to Lirva and try again.";

}  // namespace

std::string auth_reply_body(bool connected) {
    std::string body(kPageStart);
    body.append(connected ? kConnected : kNotConnected);
    body.append("</p>");
    return body;
}

// Content-Length is computed from a body built by the same function with the same flag, so it
// matches the bytes auth_reply_body returns; it counts bytes, not characters.
std::string auth_reply_header(bool connected) {
    return "HTTP/1.1 200 OK\r\n"
           "Content-Type: text/html; charset=utf-8\r\n"
           "Content-Length: " +
           std::to_string(auth_reply_body(connected).size()) +
           "\r\n"
           "Connection: close\r\n"
           "\r\n";
}

AuthResult auth_result(const AuthRedirect& redirect) {
    // A code counts even when an error came with it.
    if (redirect.code) return {redirect.code, {}, redirect.state};
    return auth_failure(redirect.error.value_or("denied"));
}

AuthResult auth_failure(std::string error) { return {std::nullopt, std::move(error), std::nullopt}; }

std::string auth_result_script(const AuthResult& result) {
    // ordered_json keeps insertion order, so code always comes before state. Code "abc" with state
    // "s" yields window.__lirvaAuthResult({"code":"abc","state":"s"}) behind the guard, and a
    // failure yields {"error":"denied"}.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (result.code) {
        object["code"] = *result.code;
        if (result.state) object["state"] = *result.state;
    } else {
        object["error"] = result.error;
    }
    return "if (window.__lirvaAuthResult) window.__lirvaAuthResult(" + object.dump() + ")";
}

}  // namespace lirva::services
