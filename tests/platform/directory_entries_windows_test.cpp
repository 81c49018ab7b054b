/*
 * Windows checks of DirectoryEntries. Size and last-write time come from the enumeration record,
 * with both 32-bit halves of the size kept and the time kept to the 100 ns tick. Names are handed
 * out as UTF-8, and open_child finds a folder again by its name. open_child also refuses an entry
 * whose name has since come to hold a file rather than a folder. shape_file sets a file's length
 * and write time through the Win32 calls so that the expected values are exact.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "entries_by_name.h"
#include "platform/directory_entries.h"
#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::entries_by_name;
using lirva::testing::TempFolder;

// Sets a file's length and last-write time (in FILETIME ticks since 1601) through the system's calls.
bool shape_file(const std::filesystem::path& path, std::int64_t length, std::uint64_t ticks_since_1601) {
    // The handle is opened with no sharing and only for an existing file; temp.write has made the
    // file beforehand.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end;
    end.QuadPart = length;
    // FILETIME keeps the tick count as a low and a high 32-bit half.
    FILETIME time{static_cast<DWORD>(ticks_since_1601), static_cast<DWORD>(ticks_since_1601 >> 32)};
    // Moving the file pointer to the length and calling SetEndOfFile sets the size; only the
    // last-write time is set, because creation and access times are passed as null. The first
    // failing call stops the chain, and the handle is closed either way.
    bool shaped = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file) &&
                  ::SetFileTime(file, nullptr, nullptr, &time);
    ::CloseHandle(file);
    return shaped;
}

TEST(DirectoryEntriesWindows, TakesBothHalvesOfTheSizeAndTheTimeToTheTickFromTheRecord) {
    TempFolder temp;
    constexpr std::int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;
    struct Case {
        const char* name;
        std::int64_t length;
        std::uint64_t ticks_since_1601;
    };
    const Case cases[] = {
        {"large.cbz", (std::int64_t{5} << 30) + 3, kTicksFrom1601To1970 + 16'000'000'001'234'567},
        // 1950: before 1970, yet within what the Unix file systems under Wine can store.
        {"old.txt", 12, kTicksFrom1601To1970 - 6'311'520'000'000'000},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(shape_file(temp.write(c.name), c.length, c.ticks_since_1601)) << c.name;

    auto entries = DirectoryEntries::open(temp.path());
    ASSERT_TRUE(entries);
    auto seen = entries_by_name(*entries);
    for (const Case& c : cases) {
        const DirectoryEntry& entry = seen.at(c.name);
        // recorded marks an entry whose size and time came with the enumeration, which is what the
        // test name asks metadata to use.
        ASSERT_TRUE(entry.recorded) << c.name;
        auto metadata = entries->metadata(entry);
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->size, static_cast<std::uint64_t>(c.length)) << c.name;
        // The count must equal the ticks since 1601 minus the offset to 1970, so FileTime counts
        // 100 ns ticks from 1970 and goes negative for old.txt.
        EXPECT_EQ(metadata->modified.time_since_epoch().count(),
                  static_cast<std::int64_t>(c.ticks_since_1601) - kTicksFrom1601To1970)
            << c.name;
    }
}

TEST(DirectoryEntriesWindows, NamesAreUtf8AndOpenChildFindsTheFolderAgain) {
    TempFolder temp;
    temp.write(std::filesystem::path(L"Bücher\\Ünïcode.epub"));
    auto entries = DirectoryEntries::open(temp.path());
    ASSERT_TRUE(entries);
    auto folder = entries->next();
    ASSERT_TRUE(folder);
    // The literal is split because the hex escape \xBC would otherwise swallow the c that follows,
    // c being a hex digit.
    EXPECT_EQ(folder->name,
              "B\xC3\xBC"
              "cher");
    EXPECT_TRUE(folder->is_folder);
    auto child = entries->open_child(*folder);
    ASSERT_TRUE(child);
    auto book = child->next();
    ASSERT_TRUE(book);
    // The same split stops \xAF from taking in the c of code.
    EXPECT_EQ(book->name,
              "\xC3\x9Cn\xC3\xAF"
              "code.epub");
    // The child folder holds only the one book.
    EXPECT_FALSE(child->next());
}

TEST(DirectoryEntriesWindows, OpenChildRefusesWhatIsNoLongerAFolder) {
    TempFolder temp;
    temp.folder("sub");
    auto entries = DirectoryEntries::open(temp.path());
    ASSERT_TRUE(entries);
    auto sub = entries->next();
    ASSERT_TRUE(sub && sub->is_folder);
    std::filesystem::remove(temp.path() / "sub");
    // A file now takes the listed folder's name, so open_child must look again at what the name
    // holds.
    temp.write("sub");
    auto child = entries->open_child(*sub);
    ASSERT_FALSE(child);
    // The refusal carries ERROR_DIRECTORY.
    EXPECT_EQ(child.error().code, ERROR_DIRECTORY);
}

}  // namespace
}  // namespace lirva::platform
