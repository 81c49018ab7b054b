#include "gantry/json_limits.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using gantry::json_depth_ok;

TEST(JsonDepth, CountsOnlyStructuralBrackets) {
    struct Case {
        std::string text;
        std::size_t max;
        bool ok;
    };
    for (const auto& c : std::vector<Case>{
             {"", 0, true},
             {"1", 0, true},
             {"[]", 0, false},
             {"[]", 1, true},
             {"{}", 0, false},
             {"[[]]", 1, false},
             {"[[],[]]", 2, true},
             {R"({"a":[1]})", 2, true},
             {R"({"a":[1]})", 1, false},
             {R"("[[[[{{{{")", 0, true},
             {R"(["\"[[["])", 1, true},
             {R"(["\\",[[]]])", 2, false},
             {R"(["\\",[[]]])", 3, true},
             {"]]][[", 1, false},
             {std::string(100000, '['), 128, false},
             {std::string(128, '[') + std::string(128, ']'), 128, true},
             {std::string(129, '[') + std::string(129, ']'), 128, false},
         }) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(json_depth_ok(c.text, c.max), c.ok);
    }
}

// For valid JSON the check agrees with the depth of the parsed value.
std::size_t depth_of(const nlohmann::json& v) {
    if (!v.is_structured()) return 0;
    std::size_t deepest = 0;
    for (const auto& child : v) deepest = std::max(deepest, depth_of(child));
    return deepest + 1;
}

TEST(JsonDepth, AgreesWithTheParsedDepth) {
    for (const char* text : {R"({"a":{"b":["[",{"c":"]]]"}]}})", R"([1,[2,[3,[4]]],{"k":"\\\"{"}])", "\"x\"",
                             R"({"headers":{"A":"1"},"url":"u"})"}) {
        SCOPED_TRACE(text);
        const auto depth = depth_of(nlohmann::json::parse(text));
        EXPECT_TRUE(json_depth_ok(text, depth));
        if (depth > 0) {
            EXPECT_FALSE(json_depth_ok(text, depth - 1));
        }
    }
}

}  // namespace

// Found by fuzzing: nlohmann ends its input at the first NUL byte and ignores the rest, so a body
// with brackets after a NUL parses shallow while the check, which reads the whole body, refuses
// it. The check stays the stricter of the two; a channel that wants no trailing bytes must refuse
// a NUL itself.
TEST(JsonDepth, ReadsPastANulWhereTheParserStops) {
    const std::string body = std::string(R"("ta")") + '\0' + std::string(200, '[') + std::string(200, ']');
    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    EXPECT_EQ(parsed, "ta");
    EXPECT_FALSE(json_depth_ok(body, 128));
    EXPECT_TRUE(json_depth_ok(body.substr(0, body.find('\0')), 128));
}
