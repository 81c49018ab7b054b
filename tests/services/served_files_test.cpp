#include "services/file_server/served_files.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace lirva::services {
namespace {

using lirva::testing::TempFolder;

class ServedFilesTest : public ::testing::Test {
  protected:
    ServedFiles files() { return {allow, adopted}; }
    bool served(const std::string& path) { return open_served_file(path, files()).has_value(); }

    TempFolder temp;
    PathList allow;
    AdoptedRoot adopted;
};

TEST_F(ServedFilesTest, ServesAllowedFilesAndFilesBelowTheAdoptedRootOnly) {
    auto opened = temp.write("Desktop/opened.epub", "opened");
    auto deep = temp.write("Books/a/b/c/deep.epub", "deep");
    auto sidecar = temp.write("Books/metadata.opf");
    auto sibling = temp.write("Books2/other.epub");
    auto stranger = temp.write("Desktop/stranger.epub");
    allow_opened_files(allow, {opened});
    ASSERT_TRUE(folder_adopt(temp.path() / "Books", adopted));
    const std::string root = temp.path().string();
    struct Case {
        std::string path;
        bool served;
    };
    for (const Case& c :
         {Case{opened.string(), true}, Case{deep.string(), true}, Case{sidecar.string(), true},
          Case{root + "/Books/a/../a/b/c/deep.epub", true}, Case{root + "//Books/./metadata.opf", true},
          Case{sibling.string(), false}, Case{stranger.string(), false},
          Case{root + "/books/metadata.opf", false}, Case{root + "/Books", false},
          Case{root + "/Books/a", false}, Case{root + "/Books/missing.epub", false}, Case{"", false},
          Case{root + "/Books/metadata.opf" + std::string(1, '\0'), false}})
        EXPECT_EQ(served(c.path), c.served) << c.path;
}

TEST_F(ServedFilesTest, JudgesTheResolvedTargetOfLinks) {
    auto inside = temp.write("Books/in.epub", "in");
    auto outside = temp.write("Private/secret.epub", "secret");
    auto opened = temp.write("Private/opened.epub", "opened");
    std::filesystem::create_symlink(outside, temp.path() / "Books/escape.epub");
    std::filesystem::create_symlink(opened, temp.path() / "Books/to-opened.epub");
    std::filesystem::create_symlink(inside, temp.path() / "Elsewhere.epub");
    std::filesystem::create_directory_symlink(temp.path() / "Private", temp.path() / "Books/private-dir");
    allow_opened_files(allow, {opened});
    ASSERT_TRUE(folder_adopt(temp.path() / "Books", adopted));
    EXPECT_FALSE(served((temp.path() / "Books/escape.epub").string()));
    EXPECT_FALSE(served((temp.path() / "Books/private-dir/secret.epub").string()));
    EXPECT_TRUE(served((temp.path() / "Books/to-opened.epub").string()));
    auto through_link = open_served_file((temp.path() / "Elsewhere.epub").string(), files());
    ASSERT_TRUE(through_link);
    EXPECT_EQ(through_link->canonical, inside);
    EXPECT_EQ(through_link->file.size, 2u);
}

TEST_F(ServedFilesTest, FollowsTheAdoptedRootWhenItChanges) {
    auto a = temp.write("A/book.epub");
    auto b = temp.write("B/book.epub");
    ASSERT_TRUE(folder_adopt(temp.path() / "A", adopted));
    EXPECT_TRUE(served(a.string()));
    EXPECT_FALSE(served(b.string()));
    ASSERT_TRUE(folder_list(temp.path() / "B", adopted));
    EXPECT_FALSE(served(a.string()));
    EXPECT_TRUE(served(b.string()));
}

TEST_F(ServedFilesTest, AFolderOnTheAllowListIsNotServed) {
    auto folder = temp.folder("Opened.epub");
    allow_opened_files(allow, {folder});
    EXPECT_TRUE(serve_path_allowed(folder, files()));
    EXPECT_FALSE(served(folder.string()));
}

TEST_F(ServedFilesTest, BrokenListsCountAsEmpty) {
    auto opened = temp.write("Desktop/opened.epub");
    auto inside = temp.write("Books/in.epub");
    allow_opened_files(allow, {opened});
    ASSERT_TRUE(folder_adopt(temp.path() / "Books", adopted));
    allow.break_for_test();
    EXPECT_FALSE(served(opened.string()));
    EXPECT_TRUE(served(inside.string()));
    adopted.break_for_test();
    EXPECT_FALSE(served(inside.string()));
}

}  // namespace
}  // namespace lirva::services
