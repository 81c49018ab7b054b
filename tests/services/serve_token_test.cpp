#include "services/file_server/serve_token.h"

#include <gtest/gtest.h>

namespace lirva::services {
namespace {

TEST(ServeToken, IsMadeOnceAs128BitsOfLowerCaseHex) {
    TokenSlot slot;
    std::string token = serve_token(slot);
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(token.find("0x"), std::string::npos);
    EXPECT_EQ(serve_token(slot), token);
    TokenSlot another_run;
    EXPECT_NE(serve_token(another_run), token);
}

TEST(ServeToken, ABrokenSlotGivesNoTokenAndMatchesNothing) {
    TokenSlot slot;
    slot.break_for_test();
    EXPECT_EQ(serve_token(slot), "");
    EXPECT_FALSE(token_matches("", ""));
}

TEST(ServeToken, MatchesOnlyTheExactText) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(token_matches(token, token));
    EXPECT_FALSE(token_matches("0123456789ABCDEF0123456789ABCDEF", token));
    EXPECT_FALSE(token_matches(token.substr(0, 31), token));
    EXPECT_FALSE(token_matches(token + "0", token));
    EXPECT_FALSE(token_matches("1123456789abcdef0123456789abcdef", token));
    EXPECT_FALSE(token_matches("", token));
}

}  // namespace
}  // namespace lirva::services
