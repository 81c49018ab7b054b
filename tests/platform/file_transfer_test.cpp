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

// Sends [offset, offset + count) through parts, waiting whenever the socket is full; answers the bytes
// moved in all.
std::uint64_t send_range(const Socket& socket, const File& file, std::uint64_t offset, std::uint64_t count) {
    std::uint64_t moved = 0;
    while (moved < count) {
        auto part = send_file_part(socket, file, offset + moved, count - moved);
        if (!part || (part->bytes == 0 && !part->socket_full)) break;
        if (part->socket_full &&
            !wait_writable(socket, std::chrono::steady_clock::now() + std::chrono::seconds(10)))
            break;
        moved += part->bytes;
    }
    return moved;
}

TEST(SendFilePart, MovesTheAskedRangeAndNoMore) {
    TempFolder temp;
    std::string content;
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i) content.push_back(static_cast<char>(i * 7 % 251));
    auto opened = open_regular_file(temp.write("data.bin", content));
    ASSERT_TRUE(opened);
    auto sockets = lirva::testing::connect_sockets();
    ASSERT_TRUE(sockets.server);
    ASSERT_TRUE(make_writes_non_blocking(sockets.server));
    auto received =
        std::async(std::launch::async, [&] { return lirva::testing::read_to_end(sockets.client); });
    EXPECT_EQ(send_range(sockets.server, opened->file, 0, content.size()), content.size());
    EXPECT_EQ(send_range(sockets.server, opened->file, 5, 2 * 1024 * 1024), 2u * 1024 * 1024);
    // Past the end nothing moves, and a range that runs past it stops there.
    auto past = send_file_part(sockets.server, opened->file, content.size(), 10);
    ASSERT_TRUE(past);
    EXPECT_EQ(past->bytes, 0u);
    EXPECT_FALSE(past->socket_full);
    EXPECT_EQ(send_range(sockets.server, opened->file, content.size() - 3, 100), 3u);
    sockets.server.reset();
    EXPECT_EQ(received.get(),
              content + content.substr(5, 2 * 1024 * 1024) + content.substr(content.size() - 3));
}

// A reader that takes nothing fills the socket; from then on a part answers at once that nothing
// moved, and the wait for room ends at its deadline, so the caller alone decides how long to wait.
TEST(SendFilePart, NeverWaitsOnAFullSocket) {
    TempFolder temp;
    auto opened = open_regular_file(temp.write("data.bin", std::string(64 * 1024 * 1024, 'd')));
    ASSERT_TRUE(opened);
    auto sockets = lirva::testing::connect_sockets();
    ASSERT_TRUE(sockets.server);
    ASSERT_TRUE(make_writes_non_blocking(sockets.server));
    std::uint64_t offset = 0;
    bool full = false;
    while (!full && offset < opened->size) {
        auto part = send_file_part(sockets.server, opened->file, offset, opened->size - offset);
        ASSERT_TRUE(part);
        full = part->socket_full;
        offset += part->bytes;
    }
    ASSERT_TRUE(full) << "the socket took the whole file";
    auto start = std::chrono::steady_clock::now();
    auto again = send_file_part(sockets.server, opened->file, offset, opened->size - offset);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->socket_full);
    EXPECT_EQ(again->bytes, 0u);
    EXPECT_FALSE(wait_writable(sockets.server, start + std::chrono::milliseconds(300)));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(5));  // against a hang, not a timing
}

}  // namespace
}  // namespace lirva::platform
