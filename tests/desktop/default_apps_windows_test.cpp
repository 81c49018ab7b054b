/*
 * Checks handler_state and platform::recorded_default_app against the UserChoice ProgId value of
 * each extension in the current user's registry. The UserChoices fixture writes these values for
 * real and deletes them before and after each test. Each extension matches only its own program
 * identifier, letter case aside, and values that are empty, of the wrong type or badly terminated
 * must still read predictably. A last test checks that open_default_apps carries the shell's
 * refusal number into its error text.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "desktop/book_handlers.h"

namespace lirva::desktop {
namespace {

using Strings = std::vector<std::string>;
constexpr const wchar_t* kFileExts = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

// The user's choices as the system records them, written for real into this Wine prefix's registry and
// removed again.
class UserChoices : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

    // Deletes each handler extension's whole FileExts subtree; the status is ignored, so an absent
    // key is no problem.
    static void clear() {
        for (const HandlerRow& row : HANDLER_PROGIDS)
            ::RegDeleteTreeW(HKEY_CURRENT_USER, key_of(row.type.extension, L"").c_str());
    }
    // Widens the extension byte by byte; the extensions used here are plain ASCII.
    static std::wstring key_of(std::string_view extension, const wchar_t* below) {
        return kFileExts + std::wstring(extension.begin(), extension.end()) + below;
    }
    // Takes any value type and byte count, so tests can store data the system itself would not
    // write.
    static void record(std::string_view extension, DWORD type, const void* data, DWORD bytes) {
        const LSTATUS status = ::RegSetKeyValueW(
            HKEY_CURRENT_USER, key_of(extension, L"\\UserChoice").c_str(), L"ProgId", type, data, bytes);
        ASSERT_EQ(status, ERROR_SUCCESS);
    }
    static void record(std::string_view extension, const std::wstring& prog_id) {
        // The size counts the terminating NUL: L"lirva.EPUB" has 10 characters, so 22 bytes.
        record(extension, REG_SZ, prog_id.c_str(),
               static_cast<DWORD>((prog_id.size() + 1) * sizeof(wchar_t)));
    }
};

TEST_F(UserChoices, NoChoiceLeavesEveryTypeToOthers) {
    const HandlerState state = handler_state("com.quillwrent.lirva");
    EXPECT_EQ(state.ours, Strings{});
    EXPECT_EQ(state.theirs, (Strings{".epub", ".fb2", ".mobi", ".azw3", ".cbz", ".cbr", ".cbt", ".cb7"}));
}

TEST_F(UserChoices, EachExtensionIsComparedWithItsOwnIdentifier) {
    record(".epub", L"lirva.EPUB");
    record(".fb2", L"Lirva.epub");
    record(".mobi", L"LIRVA.EBOOK");
    record(".cbz", L"Lirva.comic");
    record(".cbr", L"Other.comic");
    const DWORD dword = 1;
    record(".cbt", REG_DWORD, &dword, sizeof dword);
    record(".cb7", L"L\u0130rva.comic");
    // .epub and .mobi match in other letter case; .fb2 holds the EPUB identifier, not its own;
    // .cbt holds a number instead of text; .cb7 differs by a dotted capital I.
    const HandlerState state = handler_state("com.quillwrent.lirva");
    EXPECT_EQ(state.ours, (Strings{".epub", ".mobi", ".cbz"}));
    EXPECT_EQ(state.theirs, (Strings{".fb2", ".azw3", ".cbr", ".cbt", ".cb7"}));
}

TEST_F(UserChoices, AnotherBooksIdentifierIsNotOurs) {
    // Lirva.ebook matches for .mobi, yet for .epub it belongs to someone else.
    record(".epub", L"Lirva.ebook");
    EXPECT_EQ(handler_state("com.quillwrent.lirva").theirs.front(), ".epub");
}

TEST_F(UserChoices, ReadsValuesWithoutTerminatorOrWithBrokenText) {
    // Written without its NUL, and with an odd byte at the end: the read still ends cleanly.
    const std::wstring bare = L"Lirva.epub";
    // 20 bytes: ten wide characters and no NUL.
    record(".epub", REG_SZ, bare.c_str(), static_cast<DWORD>(bare.size() * sizeof(wchar_t)));
    // 22 bytes are the 11 wide characters of Lirva.comic; the extra zero byte makes the length
    // odd.
    const std::string odd = std::string(reinterpret_cast<const char*>(L"Lirva.comic"), 22) + '\0';
    record(".cbz", REG_SZ, odd.data(), static_cast<DWORD>(odd.size()));
    // The odd last byte is a letter here, not zero.
    const std::string odd_letter = std::string(reinterpret_cast<const char*>(L"Lirva.comic"), 22) + 'x';
    record(".cb7", REG_SZ, odd_letter.data(), static_cast<DWORD>(odd_letter.size()));
    // 0xD800 is a high surrogate with no low surrogate after it.
    const wchar_t lone[] = {L'L', 0xD800, L'x', 0};
    record(".cbr", REG_SZ, lone, sizeof lone);
    const std::wstring empty;
    // A zero-length value reads as no choice.
    record(".cbt", REG_SZ, empty.c_str(), 0);

    EXPECT_EQ(platform::recorded_default_app({".epub", ""}), "Lirva.epub");
    // The unpaired surrogate comes back as the three bytes shown between L and x, rather than
    // failing the read.
    EXPECT_EQ(platform::recorded_default_app({".cbr", ""}), "L\xef\xbf\xbdx");
    EXPECT_EQ(platform::recorded_default_app({".cbt", ""}), std::nullopt);
    // The odd nonzero byte is kept as a character, so this value no longer matches.
    EXPECT_EQ(platform::recorded_default_app({".cb7", ""}), "Lirva.comicx");
    EXPECT_EQ(platform::recorded_default_app({".azw3", ""}), std::nullopt);
    // Only the bare value and the zero-padded one match their identifiers.
    EXPECT_EQ(handler_state("com.quillwrent.lirva").ours, (Strings{".epub", ".cbz"}));
}

// Wine has no handler for the settings link and answers ShellExecuteW with 31 (no association).
TEST(DefaultAppsSettings, TheSystemsRefusalReachesThePageWithItsNumber) {
    auto opened = open_default_apps("Lirva");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "could not open Settings (31)");
}

}  // namespace
}  // namespace lirva::desktop
