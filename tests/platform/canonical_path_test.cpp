#include "platform/canonical_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/unique_fd.h"
#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::InFolder;
using lirva::testing::TempFolder;


TEST(CanonicalPath, ResolvesDotsLinksAndTrailingSeparators) {
    TempFolder temp;
    auto book = temp.write("Books/Sub/book.epub");
    std::filesystem::create_directory_symlink(temp.path() / "Books", temp.path() / "link");
    const std::string root = temp.path().string();
    for (const std::string& given : {root + "/Books/Sub/book.epub", root + "/Books/./Sub/../Sub/book.epub",
                                     root + "//Books/Sub//book.epub", root + "/link/Sub/book.epub"}) {
        auto resolved = canonical_path(given);
        ASSERT_TRUE(resolved) << given;
        EXPECT_EQ(resolved->string(), book.string()) << given;
    }
    auto folder = canonical_path(root + "/Books/Sub/./");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->string(), (temp.path() / "Books/Sub").string());
}

TEST(CanonicalPath, TakesRelativePathsFromTheCurrentDirectory) {
    TempFolder temp;
    auto book = temp.write("a/b.txt");
    InFolder here(temp.path() / "a");
    auto resolved = canonical_path("b.txt");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, book);
}

TEST(CanonicalPath, ReportsTheSystemsTextAndCode) {
    TempFolder temp;
    struct Case {
        std::string path;
        std::string message;
    };
    for (const Case& c :
         {Case{(temp.path() / "missing").string(), "No such file or directory (os error 2)"},
          Case{"", "No such file or directory (os error 2)"},
          Case{temp.path().string() + std::string("/a\0b", 4), "Invalid argument (os error 22)"}}) {
        auto resolved = canonical_path(c.path);
        ASSERT_FALSE(resolved) << c.path;
        EXPECT_EQ(resolved.error().message, c.message);
    }
    auto file = temp.write("file.txt");
    auto through_file = canonical_path(file / "x");
    ASSERT_FALSE(through_file);
    EXPECT_EQ(through_file.error().message, "Not a directory (os error 20)");
}

TEST(CanonicalPathOfFd, NamesTheOpenedTargetNotTheLink) {
    TempFolder temp;
    auto book = temp.write("real/book.epub");
    std::filesystem::create_symlink(book, temp.path() / "alias.epub");
    base::UniqueFd fd(::open((temp.path() / "alias.epub").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    auto resolved = canonical_path_of_fd(fd.get());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, book);
}

TEST(CanonicalPathOfFd, FollowsARenameAfterOpening) {
    TempFolder temp;
    auto before = temp.write("before.txt");
    base::UniqueFd fd(::open(before.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    std::filesystem::rename(before, temp.path() / "after.txt");
    auto resolved = canonical_path_of_fd(fd.get());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, temp.path() / "after.txt");
}

TEST(CanonicalPathOfFd, FailsForADeletedFileAndForASocket) {
    TempFolder temp;
    auto doomed = temp.write("doomed.txt");
    base::UniqueFd fd(::open(doomed.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    std::filesystem::remove(doomed);
    EXPECT_FALSE(canonical_path_of_fd(fd.get()));

    base::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(socket);
    EXPECT_FALSE(canonical_path_of_fd(socket.get()));
    EXPECT_FALSE(canonical_path_of_fd(-1));
}

}  // namespace
}  // namespace lirva::platform
