#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "platform/file_transfer.h"
#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::TempFolder;

TEST(OpenRegularFileLinux, FollowsLinksAndRefusesFifosWithoutBlocking) {
    TempFolder temp;
    auto file = temp.write("book.epub", std::string(12345, 'e'));
    std::filesystem::create_symlink(file, temp.path() / "link.epub");
    auto through_link = open_regular_file(temp.path() / "link.epub");
    ASSERT_TRUE(through_link);
    EXPECT_EQ(through_link->size, 12345u);

    auto fifo = temp.path() / "pipe.epub";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO without a writer would block a plain open for ever; run it aside so the test cannot hang.
    auto opened = std::async(std::launch::async, [&] { return open_regular_file(fifo).has_value(); });
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(opened.get());
}

}  // namespace
}  // namespace lirva::platform
