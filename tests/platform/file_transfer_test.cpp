#include "platform/file_transfer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::TempFolder;

std::string read_to_end(int fd) {
    std::string all;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<size_t>(got));
    return all;
}

TEST(OpenRegularFile, OpensFilesAndLinksToThemWithTheirSize) {
    TempFolder temp;
    auto file = temp.write("book.epub", std::string(12345, 'e'));
    std::filesystem::create_symlink(file, temp.path() / "link.epub");
    for (const auto& path : {file, temp.path() / "link.epub"}) {
        auto opened = open_regular_file(path);
        ASSERT_TRUE(opened) << path;
        EXPECT_EQ(opened->size, 12345u);
    }
}

TEST(OpenRegularFile, RefusesFoldersFifosAndMissingPathsWithoutBlocking) {
    TempFolder temp;
    auto fifo = temp.path() / "pipe.epub";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO without a writer would block a plain open for ever; run it aside so the test cannot hang.
    auto opened = std::async(std::launch::async, [&] { return open_regular_file(fifo).has_value(); });
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(opened.get());
    EXPECT_FALSE(open_regular_file(temp.path()));
    EXPECT_FALSE(open_regular_file(temp.path() / "missing"));
    EXPECT_FALSE(open_regular_file(""));
}

TEST(SendFile, StreamsTheWholeFileFromItsCurrentPosition) {
    TempFolder temp;
    std::string content;
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i) content.push_back(static_cast<char>(i * 7 % 251));
    auto path = temp.write("data.bin", content);
    auto opened = open_regular_file(path);
    ASSERT_TRUE(opened);
    ASSERT_EQ(::lseek(opened->fd.get(), 10, SEEK_SET), 10);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    base::UniqueFd sender(pair[0]), receiver(pair[1]);
    auto received = std::async(std::launch::async, [&] { return read_to_end(receiver.get()); });
    EXPECT_TRUE(send_file(sender.get(), opened->fd.get()));
    sender.reset();
    EXPECT_EQ(received.get(), content.substr(10));
}

}  // namespace
}  // namespace lirva::platform
