#include "platform/file_transfer.h"

#include <gtest/gtest.h>

#include <future>

#include "connected_sockets.h"
#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::TempFolder;

TEST(OpenRegularFile, OpensFilesWithTheirSize) {
    TempFolder temp;
    auto file = temp.write("book.epub", std::string(12345, 'e'));
    auto opened = open_regular_file(file);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->size, 12345u);
}

TEST(OpenRegularFile, RefusesFoldersMissingAndEmptyPaths) {
    TempFolder temp;
    EXPECT_FALSE(open_regular_file(temp.path()));
    EXPECT_FALSE(open_regular_file(temp.path() / "missing"));
    EXPECT_FALSE(open_regular_file(""));
}

TEST(OpenRegularFile, LetsOthersRenameTheFileMeanwhile) {
    TempFolder temp;
    auto file = temp.write("book.epub", "abc");
    auto opened = open_regular_file(file);
    ASSERT_TRUE(opened);
    std::error_code error;
    std::filesystem::rename(file, temp.path() / "moved.epub", error);
    EXPECT_FALSE(error) << error.message();
}

TEST(SendFile, StreamsTheWholeFileWhateverItsSize) {
    TempFolder temp;
    std::string content;
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i) content.push_back(static_cast<char>(i * 7 % 251));
    auto opened = open_regular_file(temp.write("data.bin", content));
    ASSERT_TRUE(opened);
    auto sockets = lirva::testing::connect_sockets();
    ASSERT_TRUE(sockets.server);
    auto received =
        std::async(std::launch::async, [&] { return lirva::testing::read_to_end(sockets.client); });
    EXPECT_TRUE(send_file(sockets.server, opened->file));
    // A second pass starts at the first byte again.
    EXPECT_TRUE(send_file(sockets.server, opened->file));
    sockets.server.reset();
    EXPECT_EQ(received.get(), content + content);
}

}  // namespace
}  // namespace lirva::platform
