/*
 * Checks GlobPattern against labels: the first test compiles each pattern and compares its match
 * result and its kept source text, and the second compiles patterns that must fail and compares
 * the exact error message.
 */
#include <gtest/gtest.h>

#include "gantry/context.h"

namespace {

using gantry::GlobPattern;

TEST(GlobPattern, MatchesWholeLabels) {
    struct Case {
        const char* pattern;
        std::string label;
        bool matches;
    };
    for (const auto& c : std::vector<Case>{
             {"main", "main", true},
             {"main", "Main", false},
             {"main", "main2", false},
             {"main", "mai", false},
             {"main", "", false},
             {"", "", true},
             {"*", "", true},
             {"*", "any label", true},
             {"m*", "main", true},
             {"*n", "main", true},
             {"m*n", "main", true},
             {"m*x", "main", false},
             {"a*b*c", "aXbYc", true},
             {"a*b*c", "aXbY", false},
             {"a**c", "ac", true},
             {"ma?n", "main", true},
             {"ma?n", "man", false},
             {"?", "\xC3\xA9", true},
             {"??", "\xC3\xA9", false},
             {"[mn]ain", "nain", true},
             {"[mn]ain", "rain", false},
             {"[!m]ain", "main", false},
             {"[!m]ain", "rain", true},
             {"[a-c]x", "bx", true},
             {"[a-c]x", "dx", false},
             {"[]]", "]", true},
             {"[!]]", "]", false},
             {"[!]]", "a", true},
             {"[a-]", "-", true},
             {"[-a]", "-", true},
             {"[*]", "*", true},
             {"[*]", "x", false},
             {"[?]", "x", false},
             {"\\*", "*", true},
             {"\\*", "x", false},
             {"\\[a]", "[a]", true},
             {"[\\]]", "]", true},
             {"win-*", "win-1", true},
             {"win-*", "main", false},
             {"*a*a*a*a*b", std::string(40, 'a'), false},
         }) {
        // The trace names the failing case, since one test runs every row.
        SCOPED_TRACE(c.pattern + (" ~ " + c.label));
        const auto p = GlobPattern::compile(c.pattern);
        ASSERT_TRUE(p) << p.error().message;
        EXPECT_EQ(p->matches(c.label), c.matches);
        // text() returns the source pattern unchanged, escapes included.
        EXPECT_EQ(p->text(), c.pattern);
    }
}

// "[]" and "[!]" count as unclosed because their first "]" is a member of the set.
TEST(GlobPattern, RejectsPatternsThatDoNotCompile) {
    struct Bad {
        const char* pattern;
        const char* reason;
    };
    for (const auto& [pattern, reason] : std::vector<Bad>{
             {"[", "unclosed \"[\""},
             {"main[", "unclosed \"[\""},
             {"[abc", "unclosed \"[\""},
             {"[!", "unclosed \"[\""},
             {"[]", "unclosed \"[\""},
             {"[!]", "unclosed \"[\""},
             {"[a-", "unclosed \"[\""},
             {"main\\", "pattern ends with a lone \"\\\""},
             {"[a\\", "pattern ends with a lone \"\\\""},
             {"[z-a]", "range out of order in \"[...]\""},
         }) {
        SCOPED_TRACE(pattern);
        const auto p = GlobPattern::compile(pattern);
        ASSERT_FALSE(p);
        // Every failure gives the same prefix with the pattern quoted, then the reason.
        EXPECT_EQ(p.error().message, "invalid window pattern \"" + std::string(pattern) + "\": " + reason);
    }
}

}  // namespace
