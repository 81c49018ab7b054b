/*
 * Checks the two file readers on a ten-byte file. read_regular_file returns at most the limit and
 * sets whole only when nothing was left out, so limits 9 and 0 give partial reads. read_small_file
 * returns the file only when it fits within the limit, and nothing otherwise. Both fail on a
 * missing path and on a folder.
 */
#include "base/regular_file.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace base {
namespace {

using lirva::testing::TempFolder;

TEST(RegularFile, ReadsAtMostTheLimitAndSaysWhetherThatWasAll) {
    TempFolder temp;
    auto file = temp.write("note.log", "0123456789");
    struct Case {
        std::size_t limit;
        std::string bytes;
        bool whole;
    };
    for (const Case& c : {Case{10, "0123456789", true}, Case{9, "012345678", false}, Case{0, "", false}}) {
        auto read = read_regular_file(file, c.limit);
        ASSERT_TRUE(read) << c.limit;
        EXPECT_EQ(read->bytes, c.bytes);
        EXPECT_EQ(read->whole, c.whole);
    }
    EXPECT_FALSE(read_regular_file(temp.path() / "missing.log", 10));
    EXPECT_FALSE(read_regular_file(temp.folder("folder.log"), 10));
}

TEST(RegularFile, ASmallFileIsWholeOrAbsent) {
    TempFolder temp;
    auto file = temp.write("state.json", "0123456789");
    EXPECT_EQ(read_small_file(file, 10), "0123456789");
    EXPECT_EQ(read_small_file(file, 9), std::nullopt);
    EXPECT_EQ(read_small_file(temp.path() / "missing.json", 10), std::nullopt);
    EXPECT_EQ(read_small_file(temp.folder("folder.json"), 10), std::nullopt);
}

}  // namespace
}  // namespace base
