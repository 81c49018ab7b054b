/*
 * Checks that Version::parse takes strict semantic versions and writes them back unchanged. It
 * also checks that parse splits a version into its parts and names the reason each bad text is
 * refused. Last, it checks that precedence orders versions while ignoring build metadata.
 */
#include <gtest/gtest.h>

#include "gantry/context.h"

namespace {

using gantry::Version;

TEST(Version, ParsesAndWritesBackSemanticVersions) {
    for (const char* text : {"0.0.0", "1.2.3", "2.12.1151", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1",
                             "1.0.0-0.3.7", "1.0.0-x.7.z.92", "1.0.0-x-y-z.--", "1.0.0-alpha0.valid",
                             "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85",
                             "1.0.0+21AF26D3----117B344092BD", "1.0.0+001", "18446744073709551615.0.0"}) {
        SCOPED_TRACE(text);
        const auto v = Version::parse(text);
        ASSERT_TRUE(v) << v.error().message;
        // The text must come back exactly, so pre-release and build parts are kept verbatim.
        EXPECT_EQ(v->to_string(), text);
    }
}

TEST(Version, SplitsItsParts) {
    const auto v = Version::parse("1.20.300-rc.1+build.7");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 1u);
    EXPECT_EQ(v->minor, 20u);
    EXPECT_EQ(v->patch, 300u);
    EXPECT_EQ(v->pre, "rc.1");
    EXPECT_EQ(v->build, "build.7");
}

TEST(Version, RejectsWhatIsNotStrictlySemantic) {
    struct Bad {
        const char* text;
        const char* reason;
    };
    // 18446744073709551616 is 2^64, one past the largest major; "1.2.3-+b" has an empty
    // pre-release before '+'; the second '+' in "+b+c" counts as an invalid character.
    for (const auto& [text, reason] : std::vector<Bad>{
             {"", "expected major.minor.patch"},
             {"1", "expected major.minor.patch"},
             {"1.2", "expected major.minor.patch"},
             {"1.2.3.4", "expected major.minor.patch"},
             {"1..3", "minor version is not a number"},
             {"v1.2.3", "major version is not a number"},
             {" 1.2.3", "major version is not a number"},
             {"1.2.3 ", "patch version is not a number"},
             {"a.b.c", "major version is not a number"},
             {"01.2.3", "leading zero in major version"},
             {"1.02.3", "leading zero in minor version"},
             {"1.2.03", "leading zero in patch version"},
             {"18446744073709551616.0.0", "major version is too large"},
             {"1.2.3-", "empty identifier in pre-release"},
             {"1.2.3+", "empty identifier in build metadata"},
             {"1.2.3-+b", "empty identifier in pre-release"},
             {"1.2.3-a..b", "empty identifier in pre-release"},
             {"1.2.3+a..b", "empty identifier in build metadata"},
             {"1.2.3-01", "leading zero in numeric pre-release identifier"},
             {"1.2.3-a_b", "invalid character in pre-release"},
             {"1.2.3+b+c", "invalid character in build metadata"},
             {"1.2.3+\xC3\xA9", "invalid character in build metadata"},
         }) {
        SCOPED_TRACE(text);
        const auto v = Version::parse(text);
        ASSERT_FALSE(v);
        // Every refusal quotes the whole text and then gives the reason.
        EXPECT_EQ(v.error().message, "invalid semantic version \"" + std::string(text) + "\": " + reason);
    }
}

}  // namespace

// The pairs cover each rule: a shorter identifier list ranks lower ("alpha" < "alpha.1"), numbers
// rank below words ("alpha.1" < "alpha.beta"), numbers compare as numbers (2 < 11), and a
// pre-release ranks below its release.
TEST(Version, OrdersByPrecedence) {
    // Each is lower than the next; build metadata never counts.
    const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                               "1.0.1",        "1.2.0",         "2.12.1151",        "10.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto low = *gantry::Version::parse(ascending[i]),
                   high = *gantry::Version::parse(ascending[i + 1]);
        EXPECT_EQ(low.precedence(high), std::strong_ordering::less) << ascending[i];
        EXPECT_EQ(high.precedence(low), std::strong_ordering::greater) << ascending[i];
    }
    // Versions that differ only in build metadata compare equal.
    EXPECT_EQ(gantry::Version::parse("1.0.0+a")->precedence(*gantry::Version::parse("1.0.0+b")),
              std::strong_ordering::equal);
}
