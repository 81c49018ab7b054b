/*
 * Checks the byte cap of append_own_file and that it refuses a folder.
 */
#include "platform/own_file.h"

#include <gtest/gtest.h>

#include "base/regular_file.h"
#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::TempFolder;

TEST(OwnFile, AppendsOnlyBelowTheCap) {
    TempFolder temp;
    auto file = temp.path() / "note.log";
    EXPECT_EQ(append_own_file(file, "one\n", 5), true);
    EXPECT_EQ(append_own_file(file, "two\n", 5), true);
    // The cap is checked against the size before writing: 4 is below 5, so "two" still goes in and
    // brings the size to 8; 8 refuses "three".
    EXPECT_EQ(append_own_file(file, "three\n", 5), false);
    EXPECT_EQ(base::read_small_file(file, 100), "one\ntwo\n");
    EXPECT_FALSE(append_own_file(temp.folder("folder.log"), "x", 5));
}

}  // namespace
}  // namespace lirva::platform
