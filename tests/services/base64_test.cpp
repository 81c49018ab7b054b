/*
 * Checks base64_encode and base64_decode against known pairs, a round trip over every byte value,
 * and the exact error text the decoder gives for each kind of bad input. The pair suite runs both
 * directions on each Pair. The fault suite expects decoding to fail with a message naming one
 * fault, so the order of the decoder's checks is part of what is tested.
 */
#include "services/text/base64.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace lirva::services {
namespace {

struct Pair {
    std::string bytes;
    std::string text;
};

// Shows only the encoded text, so gtest names each parameter by its base64 form rather than by raw
// bytes that may not print.
void PrintTo(const Pair& p, std::ostream* os) { *os << ::testing::PrintToString(p.text); }

class Base64Pairs : public ::testing::TestWithParam<Pair> {};

TEST_P(Base64Pairs, EncodesWithPadding) { EXPECT_EQ(base64_encode(GetParam().bytes), GetParam().text); }

TEST_P(Base64Pairs, DecodesBack) {
    const auto decoded = base64_decode(GetParam().text);
    // ASSERT ends the test on failure, so the dereference below runs only on a decoded value.
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Pairs,
                         ::testing::Values(Pair{"", ""}, Pair{"f", "Zg=="}, Pair{"fo", "Zm8="},
                                           Pair{"foo", "Zm9v"}, Pair{"foob", "Zm9vYg=="},
                                           Pair{"fooba", "Zm9vYmE="}, Pair{"foobar", "Zm9vYmFy"},
                                           Pair{"\xff\xef", "/+8="}, Pair{std::string("\0\0\0", 3), "AAAA"}));

TEST(Base64, EveryByteValueSurvivesTheRoundTrip) {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    // Lengths go 0, 37, 74, 111, 148, 185, 222, whose remainders modulo 3 are 0, 1, 2, 0, 1, 2, 0,
    // so every padding case is met; 259 exceeds 256 and ends the loop.
    for (std::size_t length = 0; length <= bytes.size(); length += 37) {
        const std::string slice = bytes.substr(0, length);
        const auto decoded = base64_decode(base64_encode(slice));
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(*decoded, slice);
    }
}

struct Fault {
    std::string text;
    std::string error;
};

void PrintTo(const Fault& f, std::ostream* os) { *os << ::testing::PrintToString(f.text); }

class Base64Faults : public ::testing::TestWithParam<Fault> {};

TEST_P(Base64Faults, NameTheFirstFaultFound) {
    const auto decoded = base64_decode(GetParam().text);
    // On an unexpected success, the message prints the bytes it decoded to.
    ASSERT_FALSE(decoded) << "decoded to " << *decoded;
    EXPECT_EQ(decoded.error().message, GetParam().error);
}

// Messages give the symbol's byte value and its zero-based offset: "Zm 9v" names 32, the space, at
// offset 2. In the last group, "Zh==" carries 12 bits for one 8-bit byte, and 'h' (alphabet value
// 33, binary 100001) leaves 0001 rather than zero, so it is refused, while 'g' (32) leaves 0000 as
// in "Zg==". Likewise, "Zm9=" leaves the low bits 01 of '9' and is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, Base64Faults,
    ::testing::Values(
        // A stray last byte after a whole number of quads is named before anything else.
        Fault{"Zm9v\n", "Invalid symbol 10, offset 4."}, Fault{"!m9vYmFy\n", "Invalid symbol 10, offset 8."},
        Fault{"Zm9vYmFy!", "Invalid symbol 33, offset 8."},
        // Otherwise symbols are checked in order, the last quad after all the others.
        Fault{"!m9vY", "Invalid symbol 33, offset 0."}, Fault{"Zm 9v", "Invalid symbol 32, offset 2."},
        Fault{"Zm9vYmFy-_==", "Invalid symbol 45, offset 8."},
        // "=" where padding cannot stand.
        Fault{"=", "Invalid symbol 61, offset 0."}, Fault{"A===", "Invalid symbol 61, offset 1."},
        Fault{"Zm9vY=", "Invalid symbol 61, offset 5."}, Fault{"Zm8==", "Invalid symbol 61, offset 3."},
        Fault{"Zm9v====", "Invalid symbol 61, offset 4."}, Fault{"Zg==Zg==", "Invalid symbol 61, offset 2."},
        Fault{"Zm=v", "Invalid symbol 61, offset 2."},
        // One lone symbol cannot make a byte.
        Fault{"Z", "Invalid input length: 1"}, Fault{"Zm9vY", "Invalid input length: 5"},
        // Missing or short padding.
        Fault{"Zg", "Invalid padding"}, Fault{"Zg=", "Invalid padding"}, Fault{"Zm9vYmE", "Invalid padding"},
        Fault{"aGVsbG8", "Invalid padding"},
        // Bits beyond the encoded bytes.
        Fault{"Zh==", "Invalid last symbol 104, offset 1."},
        Fault{"Zm9=", "Invalid last symbol 57, offset 2."},
        Fault{"Zm9vZh==", "Invalid last symbol 104, offset 5."}));

}  // namespace
}  // namespace lirva::services
