/*
 * Tests window_title and clean_title on UTF-8 byte strings. window_title drops control characters,
 * keeps at most 200 characters counted as scalar values, trims blanks at both ends and falls back
 * to "Lirva" when nothing is left. clean_title does the dropping and the cap without trimming.
 */
#include "desktop/window_title.h"

#include <gtest/gtest.h>

#include <string>

namespace lirva::desktop {
namespace {

// A count of zero or less gives an empty string.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(WindowTitle, CleansLimitsAndTrims) {
    // 150 control characters (C0, DEL and two C1 code points) sit ahead of 200 'y's. They are
    // dropped before counting, so all 200 'y's survive the 200-character cap.
    const std::string controls =
        repeat("\x01", 50) + repeat("\x7f", 50) + repeat("\xc2\x85", 25) + repeat("\xc2\x9f", 25);
    struct Case {
        std::string requested, title;
    };
    // The cap comes before trimming. Three spaces plus 199 'z's are first cut to 200 characters
    // (three spaces and 197 'z's), and trimming then leaves 197 'z's.
    const Case cases[] = {
        {"Middlemarch \xe2\x80\x94 Lirva", "Middlemarch \xe2\x80\x94 Lirva"},
        {"\t\r\n\x1f\xc2\x80\xc2\x9f", "Lirva"},
        {" \xc2\xa0\xe3\x80\x80\xe2\x80\xa8  ", "Lirva"},
        {"", "Lirva"},
        {"A\nB", "AB"},
        {repeat("x", 250), repeat("x", 200)},
        {controls + repeat("y", 200), repeat("y", 200)},
        {"   " + repeat("z", 199), repeat("z", 197)},
        // One scalar value each, whatever their UTF-8 or UTF-16 length.
        {repeat("\xf0\x9f\x93\x96", 201), repeat("\xf0\x9f\x93\x96", 200)},
        {repeat("e\xcc\x81", 101), repeat("e\xcc\x81", 100)},
        {repeat("\xd0\x96", 300), repeat("\xd0\x96", 200)},
        {"\xe2\x80\x83"
         "Anna Karenina\xe2\x80\xaf",
         "Anna Karenina"},
        // Blanks inside stay; only both ends are trimmed.
        {"War  and\xc2\xa0Peace", "War  and\xc2\xa0Peace"},
        // A broken sequence is one replacement character, never a broken title.
        {"Bad \xff\xc3 end",
         "Bad \xef\xbf\xbd\xef\xbf\xbd"
         " end"},
    };
    for (const Case& c : cases) EXPECT_EQ(window_title(c.requested), c.title) << c.requested;
}

// Dropped controls do not count against the limit: "\x01ab\x02cd" with limit 3 skips both controls
// and keeps "abc". Leading spaces are kept and counted, since trimming is window_title's step.
TEST(WindowTitle, CleaningCountsKeptCharactersOnly) {
    EXPECT_EQ(clean_title("\x01"
                          "ab\x02"
                          "cd",
                          3),
              "abc");
    EXPECT_EQ(clean_title("  ab", 3), "  a");
    // A limit of zero keeps nothing, even from text that has no controls.
    EXPECT_EQ(clean_title("abc", 0), "");
}

}  // namespace
}  // namespace lirva::desktop
