/*
 * Reads the sign-in redirect from an HTTP request line. request_target takes the text between the
 * first two spaces, read_auth_redirect rejects lines that are not UTF-8 and passes everything
 * after the first "?" to read_query, and read_query splits that on "&" and "=" and stores the
 * decoded values of the keys slot_for knows.
 */
#include "services/sign_in/auth_redirect.h"

#include "services/text/pct_decode.h"
#include "services/text/utf8_text.h"

namespace lirva::services {
namespace {

std::optional<std::string>* slot_for(std::string_view key, AuthRedirect& redirect) {
    if (key == "code") return &redirect.code;
    if (key == "error") return &redirect.error;
    if (key == "state") return &redirect.state;
    return nullptr;
}

void read_query(std::string_view query, AuthRedirect& redirect) {
    for (;;) {
        const std::size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        const std::size_t eq = piece.find('=');
        std::string_view key = piece.substr(0, eq);
        // A piece with no "=" gives its key an empty value, and a later piece with the same key
        // overwrites an earlier one.
        std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        if (auto* slot = slot_for(key, redirect)) *slot = pct_decode(value);
        if (amp == std::string_view::npos) return;
        query.remove_prefix(amp + 1);
    }
}

}  // namespace

std::string_view request_target(std::string_view line) {
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos) return {};
    std::string_view rest = line.substr(first + 1);
    return rest.substr(0, rest.find(' '));
}

std::optional<AuthRedirect> read_auth_redirect(std::string_view line) {
    if (!is_valid_utf8(line)) return std::nullopt;
    AuthRedirect redirect;
    // The path is never looked at: any path counts as the redirect.
    std::string_view target = request_target(line);
    // For example, "GET /cb?code=a%20b&state=x HTTP/1.1" yields code "a b" and state "x", and
    // leaves error empty.
    const std::size_t question = target.find('?');
    if (question != std::string_view::npos) read_query(target.substr(question + 1), redirect);
    return redirect;
}

}  // namespace lirva::services
