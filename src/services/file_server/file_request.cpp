/*
 * Turns a raw request line into a decision: non-UTF-8 gets no reply, fewer than two
 * whitespace-separated words is a bad request, a target other than /lib with a query is not found,
 * and a /lib query without a t value is forbidden.
 */
#include "services/file_server/file_request.h"

#include <vector>

#include "services/text/pct_decode.h"
#include "services/text/utf8_text.h"

namespace lirva::services {
namespace {

// Keys are matched as written, before decoding, so an escaped key is never recognised.
void take_query_values(std::string_view query, LibQuery& values) {
    while (true) {
        // Each piece ends at the next '&' or the end; pieces without '=' are skipped, so
        // "t=a&x&path=%2F" yields t "a" and path "/".
        std::size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        std::size_t eq = piece.find('=');
        if (eq != std::string_view::npos) {
            std::string_view key = piece.substr(0, eq);
            std::string_view value = piece.substr(eq + 1);
            if (key == "path") values.path = pct_decode(value);
            if (key == "t") values.t = pct_decode(value);
        }
        if (amp == std::string_view::npos) return;
        query.remove_prefix(amp + 1);
    }
}

}  // namespace

RequestDecision decide_request(std::string_view line) {
    if (!is_valid_utf8(line)) return NoReply{};
    std::vector<std::string_view> words = split_unicode_whitespace(line);
    if (words.size() < 2) return Refusal{kBadRequest};
    std::string_view target = words[1];
    std::size_t question = target.find('?');
    // Only the part before '?' is compared, so "/lib" with no query at all is not found.
    if (question == std::string_view::npos || target.substr(0, question) != "/lib") return Refusal{kNotFound};
    LibQuery values;
    take_query_values(target.substr(question + 1), values);
    if (values.t.empty()) return Refusal{kForbidden};
    return values;
}

}  // namespace lirva::services
