// The jump list's task as an action of the user's own desktop entry.
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "desktop/jump_list_task.h"
#include "fifo_reader.h"
#include "platform/whole_file.h"
#include "temp_folder.h"

namespace lirva::desktop {
namespace {

// The entry as the running build installs it: a single new-window action, and an Icon that the
// continue action reuses.
constexpr const char* kInstalled =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Lirva\n"
    "Exec=lirva %F\n"
    "Icon=com.example.reader\n"
    "Actions=new-window;\n"
    "\n"
    "[Desktop Action new-window]\n"
    "Name=New Window\n"
    "Exec=lirva --new-window\n";

// The same entry as a later build installs it: another type and another command line.
constexpr const char* kUpgraded =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Lirva\n"
    "Exec=/opt/lirva/lirva %F\n"
    "MimeType=application/epub+zip;\n"
    "Icon=com.example.reader\n"
    "Actions=new-window;\n"
    "\n"
    "[Desktop Action new-window]\n"
    "Name=New Window\n"
    "Exec=lirva --new-window\n";

// Points XDG_DATA_HOME at a temp folder for each test, so the user copy of the entry lands there;
// TearDown then restores the previous value, or unsets it if there was none.
class DesktopEntryJumpList : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* set = ::getenv("XDG_DATA_HOME")) previous_ = set;
        ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    }
    void TearDown() override {
        if (previous_)
            ::setenv("XDG_DATA_HOME", previous_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    // Publishes the continue task, or removes it when title is empty, through the desktop-entry
    // jump list built from the app id and the installed entry text, which defaults to kInstalled.
    base::Result<void> publish(std::optional<std::string_view> title, std::string installed = kInstalled) {
        return publish_jump_list(title, *platform::system_jump_list({"com.example.reader", installed}));
    }
    std::filesystem::path entry() const {
        return folder.path() / "applications" / "com.example.reader.desktop";
    }
    // Reads one key of the user copy through GLib, which unescapes the value; "<missing>" stands
    // for an absent group or key.
    std::string key(const char* group, const char* name) const {
        GKeyFile* keys = g_key_file_new();
        EXPECT_TRUE(g_key_file_load_from_file(keys, entry().c_str(), G_KEY_FILE_NONE, nullptr));
        char* value = g_key_file_get_string(keys, group, name, nullptr);
        std::string text = value ? value : "<missing>";
        g_free(value);
        g_key_file_free(keys);
        return text;
    }
    testing::TempFolder folder;

  private:
    std::optional<std::string> previous_;
};

TEST_F(DesktopEntryJumpList, ATitleBecomesAnActionThatContinuesBesideTheInstalledOnes) {
    ASSERT_TRUE(publish("Continue reading — Middlemarch"));
    // The second title replaces the first; its semicolon, percent sign, quotes and newline must
    // come back unchanged.
    ASSERT_TRUE(publish("Continue reading — Emma; or, 100% \"Highbury\"\nand more"));
    // continue is appended once after the installed action, not once per publish.
    EXPECT_EQ(key("Desktop Entry", "Actions"), "new-window;continue;");
    EXPECT_EQ(key("Desktop Entry", "Exec"), "lirva %F");
    EXPECT_EQ(key("Desktop Action continue", "Name"),
              "Continue reading — Emma; or, 100% \"Highbury\"\nand more");
    // The action runs this test's own executable, not the installed Exec line.
    EXPECT_EQ(key("Desktop Action continue", "Exec"),
              platform::current_executable()->string() + " --continue");
    EXPECT_EQ(key("Desktop Action continue", "Icon"), "com.example.reader");
}

TEST_F(DesktopEntryJumpList, RemovingTheTaskRemovesAnEntryThatHeldNothingElse) {
    ASSERT_TRUE(publish("Continue reading — Middlemarch"));
    // With the task gone the copy holds nothing of its own, so it is deleted.
    ASSERT_TRUE(publish(std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(entry()));
    // Nothing to remove: no entry is made.
    ASSERT_TRUE(publish(std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(entry()));
}

TEST_F(DesktopEntryJumpList, TheUsersOwnChangesStayWhenTheTaskGoes) {
    // A continue group left from an earlier run is overwritten.
    folder.write("applications/com.example.reader.desktop",
                 std::string(kInstalled) + "\n[Desktop Action continue]\nName=Stale\nExec=old\n");
    ASSERT_TRUE(publish("Continue reading — Persuasion"));
    EXPECT_EQ(key("Desktop Action continue", "Name"), "Continue reading — Persuasion");
    // replace(0, 16, ...) swaps the 16-character header line for the header plus NoDisplay=true, a
    // change of the user's own.
    folder.write("applications/com.example.reader.desktop",
                 std::string(kInstalled).replace(0, 16, "[Desktop Entry]\nNoDisplay=true\n") +
                     "\n[Desktop Action continue]\nName=x\nExec=y\n");
    // The file stays for the user's change; only the continue group and its Actions entry go.
    ASSERT_TRUE(publish(std::nullopt));
    EXPECT_EQ(key("Desktop Entry", "NoDisplay"), "true");
    EXPECT_EQ(key("Desktop Entry", "Actions"), "new-window;");
    EXPECT_EQ(key("Desktop Action continue", "Name"), "<missing>");
}

// Either build may be the one running while the other is installed.
TEST_F(DesktopEntryJumpList, EachPublishStartsFromTheRunningBuildsEntryAndItsCopyGoesAfterAnUpgrade) {
    ASSERT_TRUE(publish("Continue reading — Emma"));
    ASSERT_TRUE(publish("Continue reading — Kim", kUpgraded));
    // The copy is rebuilt from the upgraded entry, so its MimeType and Exec replace the older
    // ones.
    EXPECT_EQ(key("Desktop Entry", "MimeType"), "application/epub+zip;");
    EXPECT_EQ(key("Desktop Entry", "Exec"), "/opt/lirva/lirva %F");
    EXPECT_EQ(key("Desktop Action continue", "Name"), "Continue reading — Kim");
    // The copy was built from kUpgraded and removal is asked with kInstalled, yet the copy is
    // still deleted.
    ASSERT_TRUE(publish(std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(entry()));

    ASSERT_TRUE(publish("Continue reading — Kim", kUpgraded));
    ASSERT_TRUE(publish("Continue reading — Emma"));
    // The other way round: the rebuild from the older entry drops MimeType.
    EXPECT_EQ(key("Desktop Entry", "MimeType"), "<missing>");
    // Here the copy came from kInstalled while removal passes kUpgraded.
    ASSERT_TRUE(publish(std::nullopt, kUpgraded));
    EXPECT_FALSE(std::filesystem::exists(entry()));
}

// A FIFO would hold the event loop's thread for good: it counts as no entry.
TEST_F(DesktopEntryJumpList, AFifoInPlaceOfTheEntryIsNoEntry) {
    // The FIFO takes the place of the user copy; reading it as a file would block.
    ASSERT_TRUE(testing::make_fifo(entry()));
    // With no real entry there is nothing to clear, so removal succeeds.
    auto removed = testing::answer_beside_fifo(entry(), [this] { return publish(std::nullopt); });
    ASSERT_TRUE(removed);
    EXPECT_TRUE(*removed);
    // Publishing then writes a real entry where the FIFO was, as the Name check below shows.
    auto published =
        testing::answer_beside_fifo(entry(), [this] { return publish("Continue reading — Emma"); });
    ASSERT_TRUE(published);
    EXPECT_TRUE(*published);
    EXPECT_EQ(key("Desktop Action continue", "Name"), "Continue reading — Emma");
}

TEST_F(DesktopEntryJumpList, AnUnreadableEntryFailsTheFirstStepAndIsLeftAlone) {
    // Text with no group header, which GLib cannot parse.
    folder.write("applications/com.example.reader.desktop", "not a desktop entry");
    auto answer = publish("Continue reading — Middlemarch");
    ASSERT_FALSE(answer);
    // rfind(prefix, 0) == 0 checks that the message starts with the prefix, which charges the
    // failure to the opening step.
    EXPECT_EQ(answer.error().message.rfind("DestinationList: ", 0), 0u) << answer.error().message;
    std::ifstream in(entry());
    // The file is left byte for byte as it was.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a desktop entry");
}

}  // namespace
}  // namespace lirva::desktop
