/*
 * Linux checks of DirectoryEntries. A symbolic link is listed as a non-folder whether it points at
 * a folder or at nothing, and open_child refuses to descend through it. metadata describes the
 * link entry itself rather than its target, and it asks the system again each time it is called.
 * Failures carry the system's own text with the errno appended as "(os error N)". Entries are
 * first gathered by name with entries_by_name, then passed back to metadata and open_child.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "entries_by_name.h"
#include "platform/directory_entries.h"
#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::entries_by_name;
using lirva::testing::TempFolder;

TEST(DirectoryEntriesLinux, CountsLinksAsFilesAndNeverOpensThroughThem) {
    TempFolder temp;
    temp.write("sub/inner.txt");
    // One link points at a real folder and the other at a path that does not exist, so both kinds
    // of link are covered.
    std::filesystem::create_directory_symlink(temp.path() / "sub", temp.path() / "folder-link");
    std::filesystem::create_symlink(temp.path() / "missing", temp.path() / "dangling");
    auto entries = DirectoryEntries::open(temp.path());
    ASSERT_TRUE(entries);
    auto seen = entries_by_name(*entries);
    // The three entries are sub, folder-link and dangling; the link targets add nothing to the
    // listing.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen.at("sub").is_folder);
    EXPECT_FALSE(seen.at("folder-link").is_folder);
    EXPECT_FALSE(seen.at("dangling").is_folder);
    // Even a link whose target is a folder cannot be opened as a child.
    EXPECT_FALSE(entries->open_child(seen.at("folder-link")));
}

TEST(DirectoryEntriesLinux, MetadataDescribesTheLinkItselfToTheNanosecondsTheSystemKeeps) {
    TempFolder temp;
    auto target = temp.write("big.bin", std::string(4000, 'b'));
    std::filesystem::create_symlink(target, temp.path() / "link.epub");
    // The first entry leaves the access time alone, and the second sets the modification time to
    // 1'600'000'000 s plus 123'456'789 ns.
    timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
    auto entries = DirectoryEntries::open(temp.path());
    ASSERT_TRUE(entries);
    auto seen = entries_by_name(*entries);

    auto file = entries->metadata(seen.at("big.bin"));
    ASSERT_TRUE(file);
    // The expected count implies 100 ns ticks: 1'600'000'000 s gives 16'000'000'000'000'000, and
    // 123'456'789 ns gives 1'234'567 once the last 89 ns are dropped.
    EXPECT_EQ(file->modified.time_since_epoch(), FileTime::duration(16'000'000'001'234'567));

    auto link = entries->metadata(seen.at("link.epub"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->size, target.string().size());  // a link's size is the length of its target text
    // The link keeps its own modification time, not the one set on its target.
    EXPECT_NE(link->modified, file->modified);

    std::filesystem::remove(target);
    // The entry was listed before the file was removed, yet metadata now fails, so it asks the
    // system again instead of reusing what the listing read.
    auto missing = entries->metadata(seen.at("big.bin"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
}

TEST(DirectoryEntriesLinux, OpenFailsWithTheSystemsText) {
    TempFolder temp;
    auto file = temp.write("file.txt");
    auto missing = DirectoryEntries::open(temp.path() / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
    // Opening a regular file as a folder fails with ENOTDIR, which is 20.
    auto not_folder = DirectoryEntries::open(file);
    ASSERT_FALSE(not_folder);
    EXPECT_EQ(not_folder.error().message, "Not a directory (os error 20)");
}

}  // namespace
}  // namespace lirva::platform
