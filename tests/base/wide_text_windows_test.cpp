/*
 * Checks that utf8_from_wide and wide_from_utf8 round-trip empty and non-ASCII text, and that
 * input which is not valid text becomes U+FFFD.
 */
#include <gtest/gtest.h>

#include "base/wide_text.h"

namespace base {
namespace {

TEST(WideText, RoundTripsTextAndReplacesWhatIsNotText) {
    EXPECT_EQ(utf8_from_wide(L""), "");
    EXPECT_EQ(wide_from_utf8(""), L"");
    const std::string text =
        "B\xC3\xBC"
        "cher \xF0\x9F\x93\x9A";  // a letter outside ASCII and a pair
    EXPECT_EQ(utf8_from_wide(wide_from_utf8(text)), text);
    EXPECT_EQ(wide_from_utf8(text), L"B\u00FCcher \U0001F4DA");

    // A lone 0xD800 has no partner to pair with, so it becomes the three bytes EF BF BD and the
    // 'b' after it survives.
    std::wstring unpaired = L"a";
    unpaired.push_back(static_cast<wchar_t>(0xD800));
    unpaired.push_back(L'b');
    EXPECT_EQ(utf8_from_wide(unpaired),
              "a\xEF\xBF\xBD"
              "b");
    // The byte 0xFF never occurs in UTF-8, so it turns into a single U+FFFD and decoding goes on
    // with 'b'.
    EXPECT_EQ(wide_from_utf8("a\xFF"
                             "b"),
              L"a\uFFFDb");
}

}  // namespace
}  // namespace base
