/*
 * Checks the page's content security policy text: exactly fifteen directives in a fixed order,
 * with hosts taken from deployment. It also checks the format: a single line, single "; "
 * separators, no trailing semicolon and no 'unsafe-eval'.
 */
#include "definition/security_policy.h"

#include <gtest/gtest.h>

#include "definition/deployment.h"

namespace lirva::definition {
namespace {

// Splits only on the exact two characters "; ", so "a; b; c" becomes a, b and c. A separator
// without its blank, or with an extra one, leaves directives glued together or padded, and the
// comparison then fails.
std::vector<std::string> split_directives(const std::string& policy) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (auto at = policy.find("; "); at != std::string::npos; at = policy.find("; ", start)) {
        parts.push_back(policy.substr(start, at - start));
        start = at + 2;
    }
    parts.push_back(policy.substr(start));
    return parts;
}

// Converts to std::string so the concatenations below always have a std::string operand.
std::string host(std::string_view name) { return std::string(name); }

TEST(PagePolicy, HoldsTheFifteenDirectivesInOrder) {
    const auto web = "https://" + host(deployment::cloud_web_host());
    const std::vector<std::string> expected = {
        "default-src 'self'",
        "script-src 'self' 'wasm-unsafe-eval' " + web,
        "style-src 'self' 'unsafe-inline' 'report-sample'",
        "style-src-attr 'unsafe-inline'",
        "img-src 'self' data: blob: http://127.0.0.1:* https://" + host(deployment::reader_site_host()) +
            " https://" + host(deployment::cover_image_host()) + " https://" +
            host(deployment::digital_library_host()) + " https://*." +
            host(deployment::digital_library_host()) + " https://*." +
            host(deployment::cloud_content_domain()),
        "font-src 'self'",
        "connect-src 'self' ipc: http://ipc.localhost https: wss: blob: data: http://127.0.0.1:* "
        "http://localhost:*",
        "worker-src 'self' blob:",
        "media-src 'self' blob:",
        "manifest-src 'self'",
        "object-src 'none'",
        "base-uri 'none'",
        "frame-ancestors 'none'",
        "form-action 'self'",
        "frame-src 'self' " + web,
    };
    EXPECT_EQ(split_directives(page_policy()), expected);
}

TEST(PagePolicy, IsOneLineWithSingleSeparators) {
    const auto policy = page_policy();
    EXPECT_NE(policy.back(), ';');
    EXPECT_EQ(policy.find("  "), std::string::npos);
    EXPECT_EQ(policy.find_first_of("\r\n\t"), std::string::npos);
    // The quote is part of the search, so 'wasm-unsafe-eval' does not match: a '-' comes before
    // "unsafe" there, not a quote.
    EXPECT_EQ(policy.find("'unsafe-eval'"), std::string::npos);
}

}  // namespace
}  // namespace lirva::definition
