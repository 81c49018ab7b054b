#include "services/text/utf8_text.h"

#include <gtest/gtest.h>

namespace lirva::services {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8Text, ReplacesEachMaximalInvalidPart) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "a" + kFffd + "b"},
        {"\xE2\x82", kFffd},  // truncated three-byte sequence: one part
        {"\xE2\x82"
         "A",
         kFffd + "A"},
        {"\xC0\xAF", kFffd + kFffd},                          // overlong lead byte and a lone continuation
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // an encoded surrogate
        {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
        {"\xF0\x9F\x93\x9A", "\xF0\x9F\x93\x9A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lossy_utf8(c.bytes), c.text);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
    }
}

TEST(Utf8Text, SplitsAtRunsOfUnicodeWhiteSpace) {
    using Words = std::vector<std::string_view>;
    EXPECT_EQ(split_unicode_whitespace("GET /lib?t=1 HTTP/1.1\r\n"), (Words{"GET", "/lib?t=1", "HTTP/1.1"}));
    EXPECT_EQ(split_unicode_whitespace("  a\t\v\fb  "), (Words{"a", "b"}));
    // NO-BREAK SPACE, NEXT LINE, IDEOGRAPHIC SPACE and LINE SEPARATOR separate words too.
    EXPECT_EQ(split_unicode_whitespace("a\xC2\xA0"
                                       "b\xC2\x85"
                                       "c\xE3\x80\x80"
                                       "d\xE2\x80\xA8"
                                       "e"),
              (Words{"a", "b", "c", "d", "e"}));
    // ZERO WIDTH SPACE is not White_Space.
    EXPECT_EQ(split_unicode_whitespace("a\xE2\x80\x8B"
                                       "b"),
              (Words{"a\xE2\x80\x8B"
                     "b"}));
    EXPECT_TRUE(split_unicode_whitespace("\r\n").empty());
    EXPECT_TRUE(split_unicode_whitespace("").empty());
}

}  // namespace
}  // namespace lirva::services
