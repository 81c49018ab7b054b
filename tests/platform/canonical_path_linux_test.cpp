/*
 * Tests path resolution on Linux. canonical_path resolves a path string through links and doubled
 * separators, and reports failures as the system's error text followed by "(os error N)".
 * canonical_path_of names the file behind a handle opened with open_regular_file. It follows that
 * file to its target and through renames, and fails for a deleted file, a socket and an empty
 * handle.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "platform/canonical_path.h"
#include "platform/file_transfer.h"
#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::TempFolder;

TEST(CanonicalPathLinux, ResolvesLinksAndDoubledSeparators) {
    TempFolder temp;
    auto book = temp.write("Books/Sub/book.epub");
    std::filesystem::create_directory_symlink(temp.path() / "Books", temp.path() / "link");
    const std::string root = temp.path().string();
    // A doubled separator and a directory link must both resolve to the same real book path.
    for (const std::string& given : {root + "//Books/Sub//book.epub", root + "/link/Sub/book.epub"}) {
        auto resolved = canonical_path(given);
        ASSERT_TRUE(resolved) << given;
        EXPECT_EQ(resolved->string(), book.string()) << given;
    }
}

TEST(CanonicalPathLinux, ReportsTheSystemsText) {
    TempFolder temp;
    struct Case {
        std::string path;
        std::string message;
    };
    // An empty path reports ENOENT. The string of length 4 keeps an embedded NUL, which is
    // reported as EINVAL rather than read as a shorter path.
    for (const Case& c :
         {Case{(temp.path() / "missing").string(), "No such file or directory (os error 2)"},
          Case{"", "No such file or directory (os error 2)"},
          Case{temp.path().string() + std::string("/a\0b", 4), "Invalid argument (os error 22)"}}) {
        auto resolved = canonical_path(c.path);
        ASSERT_FALSE(resolved) << c.path;
        EXPECT_EQ(resolved.error().message, c.message);
    }
    auto file = temp.write("file.txt");
    // Treating a regular file as a folder reports ENOTDIR.
    auto through_file = canonical_path(file / "x");
    ASSERT_FALSE(through_file);
    EXPECT_EQ(through_file.error().message, "Not a directory (os error 20)");
}

TEST(CanonicalPathOfLinux, NamesTheOpenedTargetNotTheLink) {
    TempFolder temp;
    auto book = temp.write("real/book.epub");
    std::filesystem::create_symlink(book, temp.path() / "alias.epub");
    // Opening through the link yields the target's handle, so the name given is the real file's
    // path.
    auto opened = open_regular_file(temp.path() / "alias.epub");
    ASSERT_TRUE(opened);
    auto resolved = canonical_path_of(opened->file);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, book);
}

// Wine keeps the name a file was opened by, so this holds here and on Windows, not under Wine.
TEST(CanonicalPathOfLinux, FollowsARenameAfterOpening) {
    TempFolder temp;
    auto before = temp.write("before.txt");
    auto opened = open_regular_file(before);
    ASSERT_TRUE(opened);
    // The handle follows the file, so after the rename it is named by its new path.
    std::filesystem::rename(before, temp.path() / "after.txt");
    auto renamed = canonical_path_of(opened->file);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, temp.path() / "after.txt");
}

// A deleted file keeps no name here; Windows keeps the name of a file deleted while it is open until
// the last handle closes.
TEST(CanonicalPathOfLinux, FailsForADeletedFileAndForASocket) {
    TempFolder temp;
    auto doomed = temp.write("doomed.txt");
    auto opened = open_regular_file(doomed);
    ASSERT_TRUE(opened);
    // Once deleted, the open file has no path to report.
    std::filesystem::remove(doomed);
    EXPECT_FALSE(canonical_path_of(opened->file));

    // A socket handle and a default-constructed File both fail, since neither names a file in the
    // tree.
    File socket(static_cast<base::NativeHandle>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
    ASSERT_TRUE(socket);
    EXPECT_FALSE(canonical_path_of(socket));
    EXPECT_FALSE(canonical_path_of(File()));
}

}  // namespace
}  // namespace lirva::platform
