#include "platform/own_file.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::TempFolder;

TEST(OwnFile, ReadsAtMostTheLimitAndSaysWhetherThatWasAll) {
    TempFolder temp;
    auto file = temp.write("note.log", "0123456789");
    struct Case {
        std::size_t limit;
        std::string bytes;
        bool whole;
    };
    for (const Case& c : {Case{10, "0123456789", true}, Case{9, "012345678", false}, Case{0, "", false}}) {
        auto read = read_own_file(file, c.limit);
        ASSERT_TRUE(read) << c.limit;
        EXPECT_EQ(read->bytes, c.bytes);
        EXPECT_EQ(read->whole, c.whole);
    }
    EXPECT_FALSE(read_own_file(temp.path() / "missing.log", 10));
    EXPECT_FALSE(read_own_file(temp.folder("folder.log"), 10));
}

TEST(OwnFile, AppendsOnlyBelowTheCap) {
    TempFolder temp;
    auto file = temp.path() / "note.log";
    EXPECT_EQ(append_own_file(file, "one\n", 5), true);
    EXPECT_EQ(append_own_file(file, "two\n", 5), true);
    EXPECT_EQ(append_own_file(file, "three\n", 5), false);
    EXPECT_EQ(read_own_file(file, 100)->bytes, "one\ntwo\n");
    EXPECT_FALSE(append_own_file(temp.folder("folder.log"), "x", 5));
}

}  // namespace
}  // namespace lirva::platform
