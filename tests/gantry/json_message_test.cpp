#include "gantry/json_message.h"

#include <gtest/gtest.h>

#include "gantry/json_writer.h"

namespace {

using gantry::Json;

std::string outcome(const std::string& text) {
    auto parsed = gantry::parse_json_message(text, 4);
    return parsed ? parsed->dump() : "error: " + parsed.error().message;
}

TEST(JsonMessage, ReadsWhatNlohmannReadsAndRefusesTheRest) {
    const char* same[] = {
        R"({"text":"a\"b\\c\u00e9\ud83d\ude00","n":[0,-0,1,-1,18446744073709551615,-9223372036854775808]})",
        R"({"f":[1.5,-2e-3,1e300,0.1],"b":[true,false,null],"o":{}})",
        R"({"k":1,"k":2})",
        // Past 64 bits: the fast parser refuses it, nlohmann reads a float.
        "[18446744073709552000,-9223372036854775809]",
        "\"x\"",
    };
    for (const char* text : same) {
        SCOPED_TRACE(text);
        auto parsed = gantry::parse_json_message(text, 4);
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(parsed->dump(), Json::parse(text).dump());
        // Integers keep nlohmann's own kinds, which the argument decoder tells apart.
        EXPECT_EQ(*parsed, Json::parse(text));
    }
    EXPECT_TRUE(Json::parse("[0]")[0].is_number_unsigned());
    EXPECT_TRUE(gantry::parse_json_message("[0]", 4)->at(0).is_number_unsigned());

    const std::pair<std::string, std::string> refused[] = {
        {"[1,2", "error: the invoke message is not JSON"},
        {"\"\\udc00\"", "error: the invoke message is not JSON"},
        {"\"\xff\"", "error: the invoke message is not JSON"},
        {std::string("\"a\0b\"", 5), "error: the invoke message is not JSON"},
        {std::string("1\0[]", 4), "error: the invoke message is not JSON"},
        {"[[[[1]]]]", "[[[[1]]]]"},
        {"[[[[[1]]]]]", "error: the invoke message is nested too deeply"},
        {"[[[[[18446744073709552000]]]]]", "error: the invoke message is nested too deeply"},
    };
    for (const auto& [text, expected] : refused) EXPECT_EQ(outcome(text), expected) << text;
}

TEST(JsonMessage, ReadsALongStringInPlace) {
    std::string text = "{\"text\":\"" + std::string(3 << 20, 'x') + "\\n\"}";
    text.reserve(text.size() + gantry::kJsonPadding);
    auto parsed = gantry::parse_json_message(text, 4);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->at("text").get_ref<const std::string&>(), std::string(3 << 20, 'x') + "\n");
}

TEST(JsonWriter, WritesWhatNlohmannWrites) {
    const Json values[] = {
        Json::parse(R"({"b":[1,-2,3.25,1e300,true,null,{}],"a":"q\"\\/\b\f\n\r\t\u0001\u001f\u007f é"})"),
        Json("\xed\xa0\x80 lone surrogate, \xff bad byte, \xe2\x82 cut short"),
        Json(std::string(100000, 'y') + '\0' + "tail"),
        Json::array(),
        Json(0.1),
    };
    for (const auto& value : values) {
        const auto expected = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        EXPECT_EQ(gantry::json_text(value), expected) << expected.substr(0, 80);
    }
}

// The writer tests eight bytes at a time: every byte that needs escaping is found at every offset of
// a word, beside bytes that sit just outside the escaped ranges.
TEST(JsonWriter, FindsEachEscapedByteAtEveryOffset) {
    for (const char special : {'"', '\\', '\0', '\x1f', '\n'}) {
        for (std::size_t at = 0; at < 20; ++at) {
            std::string text(20, ' ');
            for (std::size_t i = 0; i < text.size(); ++i) text[i] = "!#[]\x20\x7f~"[i % 7];
            text[at] = special;
            const Json value(text);
            EXPECT_EQ(gantry::json_text(value), value.dump()) << int(special) << " at " << at;
        }
    }
}

// A large answer is written into one buffer of about its own size: a buffer outgrown by the last few
// bytes would double, and the answer would be copied into fresh memory once more.
TEST(JsonWriter, WritesALargeAnswerIntoABufferOfItsSize) {
    const std::string big(1 << 20, 'x');
    std::string prose = big;
    for (std::size_t at = 0; at < prose.size(); at += 80) prose[at] = at % 160 ? '\n' : '"';
    const Json values[] = {
        Json(big),
        Json{{"text", big}},
        Json{{"a", big}, {"b", Json::array({big, 1, nullptr})}},
        Json{{"text", prose}, {"size", 18446744073709551615u}, {"share", 0.333333333333}},
    };
    for (const auto& value : values) {
        const std::string text = gantry::json_text(value);
        EXPECT_EQ(text, value.dump());
        EXPECT_LT(text.capacity(), text.size() + text.size() / 4) << text.substr(0, 20);
    }
}

}  // namespace
