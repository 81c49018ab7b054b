/*
 * Checks decide_request, which turns a request's first line into no reply, a refusal status, or a
 * LibQuery holding the decoded t and path values. describe flattens each outcome into one string,
 * so a single table states the expected decision for each line.
 */
#include "services/file_server/file_request.h"

#include <gtest/gtest.h>

namespace lirva::services {
namespace {

// A refusal shows as its status text alone and a query as its two fields, so a LibQuery with an
// empty path reads as "t=abc path=".
std::string describe(const RequestDecision& decision) {
    if (std::holds_alternative<NoReply>(decision)) return "no reply";
    if (auto* refusal = std::get_if<Refusal>(&decision)) return std::string(refusal->status);
    const auto& query = std::get<LibQuery>(decision);
    return "t=" + query.t + " path=" + query.path;
}

TEST(FileRequest, DecidesFromTheFirstLineAlone) {
    struct Case {
        std::string line;
        std::string decision;
    };
    // The target must be exactly /lib before any escape is decoded; "/lib" without '?' gives 404,
    // while "/lib?" with no t gives 403. Keys are compared raw and values decoded, '+' becoming a
    // space and broken escapes kept as typed. A later duplicate wins, so an empty last t refuses.
    // An escape decoding to invalid UTF-8 becomes U+FFFD, while a raw invalid byte gives no reply.
    // Lines after the first, such as Host, are never read.
    const Case cases[] = {
        {"GET /lib?t=abc&path=%2Fa.epub HTTP/1.1\r\n", "t=abc path=/a.epub"},
        {"POST /lib?t=abc&path=x HTTP/1.1\r\n", "t=abc path=x"},
        {"HEAD /lib?path=x&t=abc\n", "t=abc path=x"},
        {"GET\t/lib?t=abc&path=x", "t=abc path=x"},    // no line feed: the stream ended
        {"GET\xC2\xA0/lib?t=abc\r\n", "t=abc path="},  // NO-BREAK SPACE separates words
        {"", "400 Bad Request"},
        {"\r\n", "400 Bad Request"},
        {"GET\r\n", "400 Bad Request"},
        {"/lib?t=abc\r\n", "400 Bad Request"},
        {"GET /lib HTTP/1.1\r\n", "404 Not Found"},
        {"GET /lib/?t=abc&path=x HTTP/1.1\r\n", "404 Not Found"},
        {"GET /LIB?t=abc&path=x HTTP/1.1\r\n", "404 Not Found"},
        {"GET /%6Cib?t=abc&path=x HTTP/1.1\r\n", "404 Not Found"},
        {"GET /other?t=abc&path=x HTTP/1.1\r\n", "404 Not Found"},
        {"GET /lib? HTTP/1.1\r\n", "403 Forbidden"},
        {"GET /lib?path=x HTTP/1.1\r\n", "403 Forbidden"},
        {"GET /lib?t=&path=x HTTP/1.1\r\n", "403 Forbidden"},
        {"GET /lib?t&path=x HTTP/1.1\r\n", "403 Forbidden"},
        {"GET /lib?%74=abc&path=x HTTP/1.1\r\n", "403 Forbidden"},  // an escaped key is not "t"
        {"GET /lib?T=abc&path=x HTTP/1.1\r\n", "403 Forbidden"},
        {"GET /lib?t=abc&t=def&path=x HTTP/1.1\r\n", "t=def path=x"},
        {"GET /lib?t=abc&t=&path=x HTTP/1.1\r\n", "403 Forbidden"},
        {"GET /lib?t=abc&path=one&path=two HTTP/1.1\r\n", "t=abc path=two"},
        {"GET /lib?t=abc&path=a=b%3Dc HTTP/1.1\r\n", "t=abc path=a=b=c"},
        {"GET /lib?t=abc&path=a+b%2Bc HTTP/1.1\r\n", "t=abc path=a b+c"},
        {"GET /lib?t=abc&path=%zz%4 HTTP/1.1\r\n", "t=abc path=%zz%4"},
        {"GET /lib?t=abc&&x=1&path=p&=q HTTP/1.1\r\n", "t=abc path=p"},
        {"GET /lib?t=a?b&path=x HTTP/1.1\r\n", "t=a?b path=x"},
        {"GET /lib?t=abc&path=x HTTP/1.1\r\nHost: /lib?t=zzz\r\n", "t=abc path=x"},
        {"GET /lib?t=abc&path=\xC3\xA9 HTTP/1.1\r\n", "t=abc path=\xC3\xA9"},
        {"GET /lib?t=abc&path=%FF HTTP/1.1\r\n", "t=abc path=\xEF\xBF\xBD"},
        {"GET /lib?t=abc&path=\xFF HTTP/1.1\r\n", "no reply"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(decide_request(c.line)), c.decision) << c.line;
}

}  // namespace
}  // namespace lirva::services
