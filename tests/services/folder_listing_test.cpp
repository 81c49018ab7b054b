/*
 * Exercises folder_list and folder_adopt against real trees built in a TempFolder. Each listing
 * test builds files, then calls folder_list with an AdoptedRoot. It checks the returned
 * FolderEntry values (canonical path, name, size, modified milliseconds) and which folder the
 * AdoptedRoot holds afterwards. Where the result follows the system's enumeration order, the
 * expected order is read back through platform::DirectoryEntries instead of being fixed. Failed
 * listings and adoptions must leave the previously adopted folder in place, while a successful
 * listing replaces it.
 */
#include "services/library_folder/folder_listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/directory_entries.h"
#include "temp_folder.h"

namespace lirva::services {
namespace {

using lirva::testing::TempFolder;

// Projects entries to their names, keeping list order, so orders and sets can be compared as plain
// strings.
std::vector<std::string> names(const std::vector<FolderEntry>& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(entry.name);
    return out;
}

std::vector<std::string> paths(const std::vector<FolderEntry>& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(entry.path);
    return out;
}

// Linear search, used where the listing order is not fixed.
bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The sub-folders of folder in the order the system enumerates them.
std::vector<std::string> enumeration_order(const std::filesystem::path& folder) {
    // Collects every entry name the enumerator yields, files as well as folders, in its own order,
    // so tests can predict the order the listing follows.
    std::vector<std::string> order;
    auto entries = platform::DirectoryEntries::open(folder);
    while (auto entry = entries->next()) order.push_back(entry->name);
    return order;
}

// Creates count zero-byte files named b0.epub, b1.epub and so on, opening and closing each without
// writing, so very large folders stay cheap to build.
void create_empty_books(const std::filesystem::path& folder, std::size_t count) {
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = (folder / ("b" + std::to_string(i) + ".epub")).string();
        ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
}

// Sets only the modification time, to seconds plus nanoseconds: UTIME_OMIT leaves the access time
// alone, and AT_SYMLINK_NOFOLLOW changes a link itself rather than its target. An ASSERT failure
// here returns from this helper only, so the calling test goes on.
void set_mtime(const std::filesystem::path& path, time_t seconds, long nanoseconds) {
    timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(FolderList, ListsBooksWithCanonicalPathsSizesAndTimes) {
    TempFolder temp;
    // The upper-case extension still counts as a book, and the ten-byte content gives size 10.
    auto book = temp.write("Library/Author/Novel.EPUB", "0123456789");
    set_mtime(book, 1'600'000'000, 123'456'789);
    AdoptedRoot adopted;
    auto list = folder_list(temp.path() / "Library", adopted);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    const FolderEntry& entry = list->front();
    EXPECT_EQ(entry.path, book.string());
    EXPECT_EQ(entry.name, "Novel.EPUB");
    EXPECT_EQ(entry.size, 10u);
    // Modified is in milliseconds with the remainder truncated: 1,600,000,000 s and 123,456,789 ns
    // give 1,600,000,000,000 + 123.
    EXPECT_EQ(entry.modified, 1'600'000'000'123u);
    EXPECT_EQ(**adopted.lock(), temp.path() / "Library");
}

TEST(FolderList, WritesEntriesAsJsonWithKeysInOrder) {
    // The size is the largest 64-bit unsigned value, so the dump must print it in full as an
    // unsigned number; the quotes in path and name must come out escaped.
    FolderEntry entry{"/books/a \"b\".epub", "a \"b\".epub", 18'446'744'073'709'551'615u, 42};
    EXPECT_EQ(
        nlohmann::ordered_json(std::vector<FolderEntry>{entry}).dump(),
        R"([{"path":"/books/a \"b\".epub","name":"a \"b\".epub","size":18446744073709551615,"modified":42}])");
}

TEST(FolderList, SkipsHiddenFoldersMacosxDotFilesAndNonBooks) {
    TempFolder temp;
    for (const char* file :
         {"keep.epub", "hidden-attribute-is-not-checked.pdf", ".caltrash/t.epub", ".git/g.epub",
          "__MACOSX/m.epub", "__macosx/lower.epub", "_MACOSX/one.epub", "sub/._book.epub", "sub/.epub",
          "sub/notes.doc", "sub/book.fb2.zip", "sub/cover.jpg"})
        temp.write(file);
    AdoptedRoot adopted;
    auto list = folder_list(temp.path(), adopted);
    ASSERT_TRUE(list);
    auto listed = names(*list);
    // Sorted because the listing's order follows enumeration, which this test does not fix.
    std::sort(listed.begin(), listed.end());
    // Kept are a PDF, the plain book, and the books under __macosx and _MACOSX, since only the
    // exact upper-case __MACOSX name is skipped. Dropped are anything under a dot folder or
    // __MACOSX, the dot files ._book.epub and .epub, and the .doc, .fb2.zip and .jpg files.
    EXPECT_EQ(listed, (std::vector<std::string>{"hidden-attribute-is-not-checked.pdf", "keep.epub",
                                                "lower.epub", "one.epub"}));
}

TEST(FolderList, WalksDepthFirstInPreOrder) {
    TempFolder temp;
    temp.write("a.epub");
    temp.write("sub/b.epub");
    temp.write("sub/deeper/c.epub");
    temp.write("z.pdf");
    AdoptedRoot adopted;
    auto list = folder_list(temp.path(), adopted);
    ASSERT_TRUE(list);
    // Expected: the root's entries in enumeration order, the sub-folder's books where it was met.
    std::vector<std::string> expected;
    // Folders never appear as entries. sub stands for its books at the place it is met, and
    // deeper, met inside sub, stands for c.epub. z.pdf is kept as a book.
    for (const auto& name : enumeration_order(temp.path())) {
        if (name != "sub") {
            expected.push_back(name);
            continue;
        }
        for (const auto& inner : enumeration_order(temp.path() / "sub")) {
            if (inner == "deeper")
                expected.push_back("c.epub");
            else
                expected.push_back(inner);
        }
    }
    EXPECT_EQ(names(*list), expected);
}

TEST(FolderList, ReadsTwelveLevelsBelowTheRootAndNoMore) {
    TempFolder temp;
    std::filesystem::path twelve, thirteen;
    // twelve is d1/d2/.../d12, so level12.epub sits twelve folders below the root and level13.epub
    // thirteen.
    for (int i = 1; i <= 12; ++i) twelve /= "d" + std::to_string(i);
    thirteen = twelve / "d13";
    temp.write(twelve / "level12.epub");
    temp.write(thirteen / "level13.epub");
    AdoptedRoot adopted;
    auto list = folder_list(temp.path(), adopted);
    ASSERT_TRUE(list);
    EXPECT_EQ(names(*list), std::vector<std::string>{"level12.epub"});
}

// A folder is read while the list holds at most 50,000 entries, tested only when it is reached.
TEST(FolderList, StopsReadingFoldersOnceTheListHasPassedFiftyThousand) {
    for (std::size_t first_size : {std::size_t{50'000}, std::size_t{50'001}}) {
        TempFolder temp;
        for (const char* name : {"x", "y", "z"}) temp.folder(name);
        // Roles follow the enumeration order, which does not change once the root's entries exist.
        std::vector<std::string> order = enumeration_order(temp.path());
        ASSERT_EQ(order.size(), 3u);
        // The first-enumerated folder gets the bulk; the list is still empty when it is reached,
        // so it is always read.
        create_empty_books(temp.path() / order[0], first_size);
        temp.write(std::filesystem::path(order[1]) / "second.epub");
        temp.write(std::filesystem::path(order[2]) / "third.epub");
        AdoptedRoot adopted;
        auto list = folder_list(temp.path(), adopted);
        ASSERT_TRUE(list);
        auto listed = names(*list);
        // With 50,000 books in the first folder, the list holds exactly 50,000 when the second is
        // reached, so it is read and the list ends at 50,001. With 50,001 the second is skipped.
        // Either way the third is reached with at least 50,001 entries and never read.
        bool second_read = first_size <= 50'000;
        EXPECT_EQ(contains(listed, "second.epub"), second_read) << first_size;
        EXPECT_FALSE(contains(listed, "third.epub")) << first_size;
        EXPECT_EQ(list->size(), first_size + (second_read ? 1 : 0));
    }
}

TEST(FolderList, ListsLinksAsThemselvesAndNeverFollowsThem) {
    TempFolder temp;
    auto outside = temp.write("outside/far.epub", "far away");
    auto root = temp.folder("root");
    std::filesystem::create_directory_symlink(temp.path() / "outside", root / "linked-folder");
    std::filesystem::create_directory_symlink(temp.path() / "outside", root / "folder-link.epub");
    std::filesystem::create_symlink(outside, root / "book.epub");
    AdoptedRoot adopted;
    auto list = folder_list(root, adopted);
    ASSERT_TRUE(list);
    // linked-folder has no book extension and is dropped. folder-link.epub and book.epub are
    // listed under their own names, with the size the link itself stores, which is its target
    // path's length.
    ASSERT_EQ(list->size(), 2u);
    for (const auto& entry : *list) {
        EXPECT_TRUE(entry.name == "book.epub" || entry.name == "folder-link.epub") << entry.name;
        auto target = std::filesystem::read_symlink(root / entry.name);
        EXPECT_EQ(entry.size, target.string().size());  // the link's own size, not the book's
        EXPECT_EQ(entry.path, (root / entry.name).string());
    }
}

TEST(FolderList, GivesZeroForTimesBefore1970) {
    TempFolder temp;
    auto old_book = temp.write("old.epub");
    auto epoch_book = temp.write("epoch.epub");
    // One day before the epoch, and 999,999 ns after it, both give 0. The first is before 1970;
    // the second is under one millisecond and truncates to 0.
    set_mtime(old_book, -86'400, 500'000'000);
    set_mtime(epoch_book, 0, 999'999);
    AdoptedRoot adopted;
    auto list = folder_list(temp.path(), adopted);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    for (const auto& entry : *list) EXPECT_EQ(entry.modified, 0u) << entry.name;
}

TEST(FolderList, ReplacesInvalidNameBytesWithReplacementCharacters) {
    TempFolder temp;
    temp.write("bad\xFFname.epub");
    AdoptedRoot adopted;
    auto list = folder_list(temp.path(), adopted);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    // The invalid 0xFF byte becomes the three-byte UTF-8 replacement character in both name and
    // path. Because of that, the JSON dump below, which rejects invalid UTF-8, must not throw.
    EXPECT_EQ(list->front().name, "bad\xEF\xBF\xBDname.epub");
    EXPECT_EQ(list->front().path, temp.path().string() + "/bad\xEF\xBF\xBDname.epub");
    EXPECT_NO_THROW(nlohmann::ordered_json(*list).dump());
}

TEST(FolderList, SpellingsOfOneRootListTheSameCanonicalPaths) {
    TempFolder temp;
    temp.write("Books/a.epub");
    temp.write("Books/s/b.txt");
    std::filesystem::create_directory_symlink(temp.path() / "Books", temp.path() / "alias");
    AdoptedRoot adopted;
    auto reference = folder_list(temp.path() / "Books", adopted);
    ASSERT_TRUE(reference);
    // A trailing slash, a trailing dot, a detour through s and back, and a directory symlink all
    // name Books. Each must give the reference paths and adopt the canonical Books path, not the
    // spelling.
    for (const std::string& spelling :
         {temp.path().string() + "/Books/", temp.path().string() + "/Books/.",
          temp.path().string() + "/Books/s/..", temp.path().string() + "/alias"}) {
        auto list = folder_list(spelling, adopted);
        ASSERT_TRUE(list) << spelling;
        EXPECT_EQ(paths(*list), paths(*reference)) << spelling;
        EXPECT_EQ(**adopted.lock(), temp.path() / "Books") << spelling;
    }
}

TEST(FolderList, RejectsMissingRootsAndFilesLeavingTheAdoptedRoot) {
    TempFolder temp;
    auto file = temp.write("file.epub");
    AdoptedRoot adopted(std::filesystem::path("/previous"));
    struct Case {
        std::filesystem::path root;
        std::string error;
    };
    // Errors are compared as exact text. An empty path and a missing folder give error 2, and a
    // path below a regular file gives error 20. An existing regular file gets its own message.
    // None may replace /previous.
    for (const Case& c :
         {Case{"", "cannot read that folder: No such file or directory (os error 2)"},
          Case{temp.path() / "missing", "cannot read that folder: No such file or directory (os error 2)"},
          Case{file / "x", "cannot read that folder: Not a directory (os error 20)"},
          Case{file, "that isn't a folder"}}) {
        auto list = folder_list(c.root, adopted);
        ASSERT_FALSE(list) << c.root;
        EXPECT_EQ(list.error().message, c.error);
        EXPECT_EQ(**adopted.lock(), "/previous");
    }
}

TEST(FolderList, ListingAnotherFolderReplacesTheAdoptedRoot) {
    TempFolder temp;
    auto a = temp.folder("A");
    auto b = temp.folder("B");
    AdoptedRoot adopted;
    // Each successful listing adopts its root, so the second call replaces A with B.
    ASSERT_TRUE(folder_list(a, adopted));
    EXPECT_EQ(**adopted.lock(), a);
    ASSERT_TRUE(folder_list(b, adopted));
    EXPECT_EQ(**adopted.lock(), b);
}

TEST(FolderList, StillAnswersWhenTheAdoptedRootIsBroken) {
    TempFolder temp;
    temp.write("a.epub");
    AdoptedRoot adopted;
    // Even with the adopted root broken, listing still returns its entries; only the adoption
    // reports failure.
    adopted.break_for_test();
    auto list = folder_list(temp.path(), adopted);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 1u);
    EXPECT_FALSE(folder_adopt(temp.path(), adopted));
}

TEST(FolderAdopt, AdoptsExistingFoldersOnly) {
    TempFolder temp;
    auto file = temp.write("file.epub");
    auto folder = temp.folder("Books");
    AdoptedRoot adopted;
    // The trailing dot is resolved, so the adopted path equals the canonical Books folder.
    EXPECT_TRUE(folder_adopt(temp.path().string() + "/Books/.", adopted));
    EXPECT_EQ(**adopted.lock(), folder);
    // A missing path, a regular file and the empty path are all refused, and each leaves Books
    // adopted.
    for (const auto& refused : {temp.path() / "missing", file, std::filesystem::path()}) {
        EXPECT_FALSE(folder_adopt(refused, adopted)) << refused;
        EXPECT_EQ(**adopted.lock(), folder);
    }
}

}  // namespace
}  // namespace lirva::services
