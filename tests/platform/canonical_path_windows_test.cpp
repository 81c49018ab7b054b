#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>

#include "platform/canonical_path.h"
#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::TempFolder;

TEST(CanonicalPathWindows, CarriesTheExtendedLengthPrefixAndTheLetterCaseOnDisk) {
    TempFolder temp;
    temp.write("Books/Book.epub");
    // The names are typed in a case other than the one on disk, Books/Book.epub, and with a "."
    // between them.
    auto resolved = canonical_path(temp.path() / "books" / "." / "BOOK.EPUB");
    ASSERT_TRUE(resolved);
    const std::wstring text = resolved->native();
    EXPECT_TRUE(text.starts_with(LR"(\\?\)")) << resolved->string();
    // The tail is compared with the on-disk spelling, which proves the case comes from the file
    // system and not from the argument.
    EXPECT_TRUE(text.ends_with(LR"(\Books\Book.epub)")) << resolved->string();
}

TEST(CanonicalPathWindows, ReportsTheWindowsErrorCodes) {
    TempFolder temp;
    // A NUL follows the name a, so the system sees an invalid name rather than a missing one.
    std::wstring nul = temp.path().native() + L"\\a";
    nul.push_back(L'\0');
    struct Case {
        std::filesystem::path path;
        int code;
    };
    // A missing file in an existing folder gives ERROR_FILE_NOT_FOUND, while a missing parent
    // folder gives ERROR_PATH_NOT_FOUND.
    for (const Case& c : {Case{temp.path() / "missing.epub", ERROR_FILE_NOT_FOUND},
                          Case{temp.path() / "missing" / "book.epub", ERROR_PATH_NOT_FOUND},
                          Case{std::filesystem::path(nul), ERROR_INVALID_NAME}}) {
        auto resolved = canonical_path(c.path);
        ASSERT_FALSE(resolved) << c.path;
        EXPECT_EQ(resolved.error().code, c.code) << c.path;
    }
}

// Wine's own export, present only under Wine: the Unix path behind a Windows one.
std::optional<std::string> unix_path_under_wine(const std::filesystem::path& path) {
    using Lookup = char*(CDECL*)(const wchar_t*);
    // GetProcAddress returns a function pointer of another type, so it goes through void* to
    // Lookup; outside Wine kernel32 has no such export and the result is null.
    auto lookup = reinterpret_cast<Lookup>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!lookup) return std::nullopt;
    char* text = lookup(path.c_str());
    // The export can also answer null for a path it cannot map.
    if (!text) return std::nullopt;
    std::string unix_path(text);
    ::HeapFree(::GetProcessHeap(), 0, text);
    return unix_path;
}

// A drive letter that reaches a folder by another route: a subst drive where the system lets one be
// made and used, else Wine's Z: drive, which maps the whole Unix tree.
class OtherDrive {
  public:
    explicit OtherDrive(const std::filesystem::path& folder) {
        if (::DefineDosDeviceW(0, kLetter, folder.c_str()) &&
            ::GetFileAttributesW((std::wstring(kLetter) + L"\\").c_str()) != INVALID_FILE_ATTRIBUTES) {
            // Only this branch sets substituted_, so the destructor removes the Q: definition only
            // when this object made it and could use it.
            substituted_ = true;
            route_ = std::filesystem::path(std::wstring(kLetter) + L"\\");
            return;
        }
        ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, kLetter, nullptr);
        if (auto unix_path = unix_path_under_wine(folder)) {
            std::wstring wide(L"Z:");
            // Each byte is widened as it stands, with '/' turned into '\', so /tmp/x becomes
            // Z:\tmp\x.
            for (char c : *unix_path) wide.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
            route_ = std::filesystem::path(wide);
        }
    }
    ~OtherDrive() {
        if (substituted_) ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, kLetter, nullptr);
    }
    const std::optional<std::filesystem::path>& route() const { return route_; }

  private:
    static constexpr const wchar_t* kLetter = L"Q:";
    bool substituted_ = false;
    // route_ stays empty when neither a Q: drive nor Wine's Z: drive reaches the folder, and the
    // test then fails on it.
    std::optional<std::filesystem::path> route_;
};

TEST(CanonicalPathWindows, ResolvesAFileReachedThroughAnotherDrive) {
    TempFolder temp;
    temp.write("Shelf/Novel.epub");
    auto direct = canonical_path(temp.path() / "Shelf" / "Novel.epub");
    ASSERT_TRUE(direct);
    OtherDrive drive(temp.path());
    ASSERT_TRUE(drive.route()) << "neither a subst drive nor Wine's Z: drive reaches the folder";
    // Lower-case names, unlike Shelf/Novel.epub on disk, so the case must also be taken from the
    // disk.
    const auto through = *drive.route() / "shelf" / "novel.epub";
    // The route must start with a different drive than the temp folder, or the test would not go
    // another way at all.
    EXPECT_NE(through.native().substr(0, 2), temp.path().native().substr(0, 2));
    auto resolved = canonical_path(through);
    ASSERT_TRUE(resolved) << through;
    // Both routes must give the very same string, prefix and case included.
    EXPECT_EQ(resolved->native(), direct->native());
}

}  // namespace
}  // namespace lirva::platform
