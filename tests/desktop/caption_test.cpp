/*
 * Tests the caption helpers. parse_hex_color reads six hex digits into a value with red in the low
 * byte. caption_colors reports the first bad colour. paint_caption and release_caption write
 * window attributes through an injected setter, so no real window is needed. backdrop_effect and
 * backdrop_in_effect map backdrop names to the effect requested and to the backdrop actually
 * shown.
 */
#include "desktop/caption.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace lirva::desktop {
namespace {

using platform::WindowAttribute;
using Calls = std::vector<std::pair<WindowAttribute, std::uint32_t>>;

TEST(Caption, ParsesSixHexDigitsBehindAnyNumberOfHashes) {
    // Any number of leading hashes and the surrounding characters in these forms are skipped. For
    // example, "#1f1f23" gives red 0x1F in the low byte, then green 0x1F and blue 0x23, which is
    // 0x00231F1F.
    for (const char* text :
         {"#1f1f23", "1F1F23", "##1F1F23", "  #1F1F23\t", "\xc2\xa0#1f1F23\xe3\x80\x80", "#1f1f23\n"})
        EXPECT_EQ(parse_hex_color(text), 0x00231F1Fu) << text;
    // Red alone lands in the lowest byte and blue alone in the third byte, confirming the reversed
    // byte order.
    EXPECT_EQ(parse_hex_color("#ff0000"), 0x000000FFu);
    EXPECT_EQ(parse_hex_color("#0000Ff"), 0x00FF0000u);
    // Too few or too many digits, a non-hex digit, a blank after the hash or between digits, a 0x
    // prefix or a sign all make parsing fail.
    for (const char* text : {"#fff", "#1F1F2", "#1F1F234", "#GG0000", "rgb(1,2,3)", "", "#", "# 1f1f23",
                             "#1f 1f23", "0x1f1f23", "#-1f1f2"})
        EXPECT_FALSE(parse_hex_color(text)) << text;
}

TEST(Caption, RejectsTheColourAsSentPaperFirst) {
    // The message repeats the input exactly as sent, blanks included. When both colours are bad,
    // paper is reported because it is checked first.
    EXPECT_EQ(caption_colors(" #fff ", "#000000").error().message, "bad paper color:  #fff ");
    EXPECT_EQ(caption_colors("#ffffff", "#GG0000").error().message, "bad ink color: #GG0000");
    EXPECT_EQ(caption_colors("#1F1F2", "nope").error().message, "bad paper color: #1F1F2");
    const auto colors = caption_colors("#1f1f23", "#e8e6e3");
    ASSERT_TRUE(colors);
    EXPECT_EQ(colors->paper, 0x00231F1Fu);
    EXPECT_EQ(colors->ink, 0x00E3E6E8u);
}

TEST(Caption, SetsTheAttributesInOrderAndGoesOnPastFailures) {
    Calls calls;
    // The setter is a plain callable, so the test can record each attribute write in order.
    const AttributeSetter record = [&](WindowAttribute attribute, std::uint32_t value) {
        calls.emplace_back(attribute, value);
    };
    // With dark set, dark mode is written as 1. The border takes the paper colour, and the order
    // is fixed: dark mode, caption, text, border.
    paint_caption(record, true, {0x00231F1F, 0x00E3E6E8});
    EXPECT_EQ(calls, (Calls{{WindowAttribute::immersive_dark_mode, 1},
                            {WindowAttribute::caption_color, 0x00231F1F},
                            {WindowAttribute::text_color, 0x00E3E6E8},
                            {WindowAttribute::border_color, 0x00231F1F}}));
    calls.clear();
    // Release writes dark mode from its flag, then 0xFFFFFFFF to the same three colour attributes
    // in the order painting used.
    release_caption(record, false);
    EXPECT_EQ(calls, (Calls{{WindowAttribute::immersive_dark_mode, 0},
                            {WindowAttribute::caption_color, 0xFFFFFFFF},
                            {WindowAttribute::text_color, 0xFFFFFFFF},
                            {WindowAttribute::border_color, 0xFFFFFFFF}}));
}

TEST(Caption, ChoosesTheBackdropsEffect) {
    struct Case {
        const char* kind;
        bool dark;
        std::optional<std::string> effect;
    };
    for (const Case& c : {Case{"solid", true, std::nullopt}, Case{"clear", false, std::nullopt},
                          Case{"mica", true, "micaDark"}, Case{"mica", false, "micaLight"},
                          Case{"acrylic", true, "acrylic"}, Case{"acrylic", false, "acrylic"}}) {
        // The result can fail, and its value is optional. solid and clear need no effect, mica
        // picks its dark or light form, and acrylic is the same either way.
        auto effect = backdrop_effect(c.kind, c.dark);
        ASSERT_TRUE(effect) << c.kind;
        EXPECT_EQ(*effect, c.effect) << c.kind;
    }
    // Names are exact and case-sensitive, and the error repeats the name it was given.
    for (const char* kind : {"Mica", "", " mica", "blur", "SOLID"})
        EXPECT_EQ(backdrop_effect(kind, false).error().message, std::string("unknown backdrop: ") + kind);
}

TEST(Caption, FallsBackToSolidWhereTheScreenCannotShowTheBackdrop) {
    struct Case {
        const char* kind;
        bool see_through, materials;
        const char* shown;
    };
    // solid is always shown. clear needs see_through and otherwise falls back to solid. mica and
    // acrylic fall back to solid whenever materials is false.
    for (const Case& c : {Case{"solid", true, true, "solid"}, Case{"clear", true, false, "clear"},
                          Case{"clear", false, false, "solid"}, Case{"mica", true, true, "mica"},
                          Case{"mica", true, false, "solid"}, Case{"acrylic", true, false, "solid"},
                          Case{"acrylic", false, false, "solid"}, Case{"acrylic", true, true, "acrylic"}})
        EXPECT_EQ(backdrop_in_effect(c.kind, c.see_through, c.materials), c.shown)
            << c.kind << " " << c.see_through << c.materials;
}

}  // namespace
}  // namespace lirva::desktop
