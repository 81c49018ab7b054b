#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/regular_file.h"
#include "temp_folder.h"

namespace base {
namespace {

using lirva::testing::TempFolder;

// A FIFO, with no writer, would hold an ordinary open for good; a device would be read without end.
TEST(RegularFile, RefusesFifosAndDevicesWithoutWaitingAndFollowsALinkOnlyToAFile) {
    TempFolder temp;
    ASSERT_EQ(::mkfifo((temp.path() / "fifo.list").c_str(), 0600), 0);
    std::filesystem::create_symlink(temp.path() / "fifo.list", temp.path() / "to-fifo.list");
    std::filesystem::create_symlink("/dev/zero", temp.path() / "zero.list");
    std::filesystem::create_symlink("/dev/null", temp.path() / "null.list");
    for (const char* name : {"fifo.list", "to-fifo.list", "zero.list", "null.list"}) {
        EXPECT_FALSE(read_regular_file(temp.path() / name, 1 << 20)) << name;
        EXPECT_EQ(read_small_file(temp.path() / name, 1 << 20), std::nullopt) << name;
    }
    std::filesystem::create_symlink(temp.write("real.list", "text"), temp.path() / "link.list");
    EXPECT_EQ(read_small_file(temp.path() / "link.list", 100), "text");
}

}  // namespace
}  // namespace base
