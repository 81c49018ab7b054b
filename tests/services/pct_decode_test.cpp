#include "services/text/pct_decode.h"

#include <gtest/gtest.h>

namespace lirva::services {
namespace {

TEST(PctDecode, DecodesEscapesAndKeepsMalformedOnesLiterally) {
    struct Case {
        std::string raw;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a+b", "a b"},
        {"%2B", "+"},
        {"%2b%2F%41", "+/A"},
        {"%2Fhome%2Fu%2Fbook.epub", "/home/u/book.epub"},
        {"%4", "%4"},
        {"x%4", "x%4"},
        {"%", "%"},
        {"%zz", "%zz"},
        {"%%41", "%A"},  // the literal "%" is kept, scanning resumes at the next byte
        {"%4%41", "%4A"},
        {"%\xC3\xA9", "%\xC3\xA9"},  // "%" before a non-ASCII character
        {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
        {"%FF", "\xEF\xBF\xBD"},
        {"%00", std::string(1, '\0')},
        {"%2", "%2"},
        {"a=b", "a=b"},
    };
    for (const Case& c : cases) EXPECT_EQ(pct_decode(c.raw), c.text) << c.raw;
}

}  // namespace
}  // namespace lirva::services
