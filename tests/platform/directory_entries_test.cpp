#include "platform/directory_entries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::TempFolder;

std::map<std::string, bool> read_all(DirectoryEntries& entries) {
    std::map<std::string, bool> seen;
    while (auto entry = entries.next()) seen[entry->name] = entry->is_folder;
    return seen;
}

TEST(DirectoryEntries, ListsNamesWithoutDotsAndCountsLinksAsFiles) {
    TempFolder temp;
    temp.write("book.epub", "12345");
    temp.write(".hidden");
    temp.folder("sub");
    std::filesystem::create_directory_symlink(temp.path() / "sub", temp.path() / "folder-link");
    std::filesystem::create_symlink(temp.path() / "missing", temp.path() / "dangling");
    auto entries = DirectoryEntries::open(temp.path());
    ASSERT_TRUE(entries);
    std::map<std::string, bool> expected = {
        {"book.epub", false}, {".hidden", false}, {"sub", true}, {"folder-link", false}, {"dangling", false}};
    EXPECT_EQ(read_all(*entries), expected);
}

TEST(DirectoryEntries, MetadataDescribesTheEntryItself) {
    TempFolder temp;
    auto target = temp.write("big.bin", std::string(4000, 'b'));
    std::filesystem::create_symlink(target, temp.path() / "link.epub");
    timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
    auto entries = DirectoryEntries::open(temp.path());
    ASSERT_TRUE(entries);

    auto file = entries->metadata("big.bin");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, 4000u);
    EXPECT_EQ(file->modified.tv_sec, 1'600'000'000);
    EXPECT_EQ(file->modified.tv_nsec, 123'456'789);

    auto link = entries->metadata("link.epub");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->size, target.string().size());  // a link's size is the length of its target text
    EXPECT_NE(link->modified.tv_sec, 1'600'000'000);

    auto missing = entries->metadata("nothing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
}

TEST(DirectoryEntries, OpensChildFoldersButNeverThroughALink) {
    TempFolder temp;
    temp.write("sub/inner.txt");
    std::filesystem::create_directory_symlink(temp.path() / "sub", temp.path() / "link");
    auto entries = DirectoryEntries::open(temp.path());
    ASSERT_TRUE(entries);
    auto child = entries->open_child("sub");
    ASSERT_TRUE(child);
    EXPECT_EQ(read_all(*child), (std::map<std::string, bool>{{"inner.txt", false}}));
    EXPECT_FALSE(entries->open_child("link"));
}

TEST(DirectoryEntries, OpenFailsWithTheSystemsText) {
    TempFolder temp;
    auto file = temp.write("file.txt");
    auto missing = DirectoryEntries::open(temp.path() / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
    auto not_folder = DirectoryEntries::open(file);
    ASSERT_FALSE(not_folder);
    EXPECT_EQ(not_folder.error().message, "Not a directory (os error 20)");
}

}  // namespace
}  // namespace lirva::platform
