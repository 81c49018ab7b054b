#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/own_file.h"
#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::TempFolder;

// Appending may neither block on a FIFO nor follow a link, to a device or to a file.
TEST(OwnFile, AppendRefusesFifosAndLinksWithoutWaiting) {
    TempFolder temp;
    auto fifo = temp.path() / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", temp.path() / "zero.log");
    std::filesystem::create_symlink(temp.write("real.log", "text"), temp.path() / "link.log");
    for (const char* name : {"fifo.log", "zero.log", "link.log"}) {
        EXPECT_FALSE(append_own_file(temp.path() / name, "line\n", 100)) << name;
    }
    EXPECT_EQ(append_own_file(temp.path() / "real.log", "+", 100), true);
}

}  // namespace
}  // namespace lirva::platform
