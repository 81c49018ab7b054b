/*
 * Portable checks of DirectoryEntries. A listing leaves out the "." and ".." entries but keeps
 * other dot-names, and marks folders by what they are, not by their name. metadata reports each
 * file's size and last-write time, and open_child descends into a listed folder. open fails with a
 * nonzero system code for a missing path and for a regular file. folder_flags turns a listing into
 * a map from name to folder flag.
 */
#include "platform/directory_entries.h"

#include <gtest/gtest.h>

#include <map>

#include "entries_by_name.h"
#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::entries_by_name;
using lirva::testing::TempFolder;

// The listing is consumed by the walk, so each DirectoryEntries can be reduced this way only once.
std::map<std::string, bool> folder_flags(DirectoryEntries& entries) {
    std::map<std::string, bool> flags;
    for (const auto& [name, entry] : entries_by_name(entries)) flags[name] = entry.is_folder;
    return flags;
}

TEST(DirectoryEntries, ListsNamesWithoutDotsAndMarksFolders) {
    TempFolder temp;
    temp.write("book.epub", "12345");
    temp.write(".hidden");
    // sub.epub is a folder despite its file-like name, and .hidden shows that only "." and ".."
    // are skipped.
    temp.folder("sub");
    temp.folder("sub.epub");
    auto entries = DirectoryEntries::open(temp.path());
    ASSERT_TRUE(entries);
    std::map<std::string, bool> expected = {
        {"book.epub", false}, {".hidden", false}, {"sub", true}, {"sub.epub", true}};
    // Comparing maps makes the order of enumeration irrelevant.
    EXPECT_EQ(folder_flags(*entries), expected);
}

TEST(DirectoryEntries, RecordsSizesAndLastWriteTimes) {
    TempFolder temp;
    // This time is set on every file, so every entry's metadata must report this same instant.
    const auto modified = std::chrono::sys_seconds(std::chrono::seconds(1'600'000'000));
    struct Case {
        const char* name;
        std::size_t size;
    };
    // The sizes cover an empty file, a small one and 3 * 65536 + 7 = 196615 bytes, which runs past
    // three whole 64 KiB blocks.
    const Case cases[] = {{"empty.txt", 0}, {"small.epub", 5}, {"big.bin", 3 * 65536 + 7}};
    for (const Case& c : cases) {
        auto path = temp.write(c.name, std::string(c.size, 'b'));
        // file_clock::from_sys converts the system-clock instant into the clock that
        // last_write_time takes.
        std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(modified));
    }
    auto entries = DirectoryEntries::open(temp.path());
    ASSERT_TRUE(entries);
    auto seen = entries_by_name(*entries);
    // Exactly the three written files are listed, no more.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (const Case& c : cases) {
        auto metadata = entries->metadata(seen.at(c.name));
        ASSERT_TRUE(metadata) << c.name;
        EXPECT_EQ(metadata->size, c.size) << c.name;
        // metadata->modified is compared directly with a system-clock time in whole seconds.
        EXPECT_EQ(metadata->modified, modified) << c.name;
    }
}

TEST(DirectoryEntries, OpensChildFolders) {
    TempFolder temp;
    temp.write("sub/inner.txt");
    auto entries = DirectoryEntries::open(temp.path());
    ASSERT_TRUE(entries);
    // The folder holds only sub, so the first next() is that folder.
    auto sub = entries->next();
    ASSERT_TRUE(sub);
    auto child = entries->open_child(*sub);
    ASSERT_TRUE(child);
    EXPECT_EQ(folder_flags(*child), (std::map<std::string, bool>{{"inner.txt", false}}));
}

TEST(DirectoryEntries, OpenFailsWithTheSystemsCode) {
    TempFolder temp;
    auto file = temp.write("file.txt");
    // Both a missing path and a path that names a regular file must fail.
    for (const auto& path : {temp.path() / "missing", file}) {
        auto opened = DirectoryEntries::open(path);
        ASSERT_FALSE(opened) << path;
        EXPECT_NE(opened.error().code, 0) << path;
    }
}

}  // namespace
}  // namespace lirva::platform
