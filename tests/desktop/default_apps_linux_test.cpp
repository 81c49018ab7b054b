/*
 * Checks how handler_state splits the book extensions into ours and theirs, going by whether the
 * user's XDG default-application files name this app's desktop entry, and how open_default_apps
 * launches the desktop's settings program. The UserProfile fixture points XDG_CONFIG_HOME and
 * XDG_DATA_HOME into a temp folder and names the desktop ubuntu:GNOME. Each test therefore builds
 * only the mimeapps.list files it needs. Both lists keep the order .epub, .fb2, .mobi, .azw3,
 * .cbz, .cbr, .cbt, .cb7.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "desktop/book_handlers.h"
#include "fifo_reader.h"
#include "temp_folder.h"

namespace lirva::desktop {
namespace {

using Strings = std::vector<std::string>;
constexpr const char* kAppId = "com.quillwrent.lirva";
constexpr const char* kEntry = "com.quillwrent.lirva.desktop";

// A user's profile of their own: the XDG folders and the desktop's name point into a temp folder.
class UserProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        // With ubuntu:GNOME, ubuntu-mimeapps.list and gnome-mimeapps.list are read, and gnome's
        // outranks plain mimeapps.list, as the tests below rely on; a kde-mimeapps.list is not
        // read.
        setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    }
    // The Added Associations section names another entry for EPUB ahead of the given Default
    // Applications lines, so the tests also show that this section does not decide.
    void defaults(const std::filesystem::path& file, const std::string& lines) {
        home.write(
            file,
            "[Added Associations]\napplication/epub+zip=other.desktop;\n\n[Default Applications]\n" + lines);
    }
    lirva::testing::TempFolder home;
};

TEST_F(UserProfile, NoChoiceLeavesEveryTypeToOthers) {
    const HandlerState state = handler_state(kAppId);
    EXPECT_EQ(state.ours, Strings{});
    EXPECT_EQ(state.theirs, (Strings{".epub", ".fb2", ".mobi", ".azw3", ".cbz", ".cbr", ".cbt", ".cb7"}));
}

TEST_F(UserProfile, EachTypeIsComparedOnItsOwn) {
    defaults("config/mimeapps.list",
             std::string("application/epub+zip=") + kEntry +
                 ";\napplication/vnd.comicbook+zip=COM.QuillWrent.LIRVA.desktop;other.desktop;\n"
                 "application/vnd.comicbook-rar=org.gnome.Evince.desktop;" +
                 kEntry +
                 ";\napplication/x-cbt=com.quillwrent.lirva.desktop.old\n"
                 "application/x-cb7=com.quillwrent.lİrva.desktop\n");
    // Case by case: .epub names our entry first; .cbz names it first in other letter case; .cbr
    // names it only second, and only the first entry counts; .cbt adds a suffix to the name; .cb7
    // has a dotted capital I, which is not folded to i.
    const HandlerState state = handler_state(kAppId);
    EXPECT_EQ(state.ours, (Strings{".epub", ".cbz"}));
    EXPECT_EQ(state.theirs, (Strings{".fb2", ".mobi", ".azw3", ".cbr", ".cbt", ".cb7"}));
}

TEST_F(UserProfile, TheFirstFileThatNamesTheTypeDecides) {
    // The desktop's own file outranks the general one, the configuration folder the legacy data folder.
    defaults("config/gnome-mimeapps.list", "application/epub+zip=other.desktop\n");
    defaults("config/mimeapps.list", std::string("application/epub+zip=") + kEntry +
                                         "\napplication/x-fictionbook+xml=" + kEntry +
                                         "\napplication/x-cbt=other.desktop\n");
    defaults("data/applications/mimeapps.list", std::string("application/x-fictionbook+xml=other.desktop\n") +
                                                    "application/x-cbt=" + kEntry +
                                                    "\napplication/x-cb7=" + kEntry + "\n");
    home.write("config/kde-mimeapps.list",
               std::string("[Default Applications]\napplication/x-mobipocket-ebook=") + kEntry);
    // Traced: gnome-mimeapps.list gives .epub to another app; config/mimeapps.list gives us .fb2
    // and gives .cbt away, whatever the data folder says; only the data folder names .cb7; the kde
    // file's .mobi line is not read.
    const HandlerState state = handler_state(kAppId);
    EXPECT_EQ(state.ours, (Strings{".fb2", ".cb7"}));
}

TEST_F(UserProfile, AFileThatDoesNotParseIsNoChoice) {
    defaults("config/mimeapps.list", std::string("application/epub+zip=") + kEntry + "\n");
    // The unclosed group header makes this file fail to parse, so it is skipped and
    // config/mimeapps.list still gives .epub.
    home.write("config/ubuntu-mimeapps.list", std::string("[Default Applications\nnot a key file\n"));
    EXPECT_EQ(handler_state(kAppId).ours, Strings{".epub"});
}

// A FIFO would hold the event loop's thread for good; a huge file would be read whole. Both count as
// absent, and the next file decides.
TEST_F(UserProfile, WhatIsNoSmallFileCountsAsAbsentWithoutWaiting) {
    const auto fifo = home.path() / "config" / "mimeapps.list";
    // The FIFO sits where the configuration folder's general file would be.
    ASSERT_TRUE(lirva::testing::make_fifo(fifo));
    defaults("config/ubuntu-mimeapps.list",
             std::string("application/x-cbt=") + kEntry + "\n" + std::string(2 << 20, '#') + "\n");
    defaults("data/applications/mimeapps.list", std::string("application/epub+zip=") + kEntry + "\n");
    // After five seconds answer_beside_fifo gives up and releases the FIFO, so a hang fails the
    // next line instead of freezing the run.
    auto state = lirva::testing::answer_beside_fifo(fifo, [] { return handler_state(kAppId); });
    ASSERT_TRUE(state);
    // Both files ahead of the legacy data folder count as absent, so it decides .epub.
    EXPECT_EQ(state->ours, Strings{".epub"});
}

// The desktop's settings program, standing in on a search path of its own.
TEST_F(UserProfile, OpensTheDesktopsDefaultAppsSettings) {
    const std::string saved_path = std::getenv("PATH");
    const auto bin = home.path() / "bin";
    const auto seen = home.path() / "seen";
    // PATH holds only a folder that does not exist yet, so no settings program can be found and
    // the call must fail.
    setenv("PATH", bin.c_str(), 1);
    auto opened = open_default_apps("Lirva");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "could not open Settings (2)");

    for (const char* name : {"xfce4-mime-settings", "gnome-control-center"}) {
        home.write(std::filesystem::path("bin") / name, "#!/bin/sh\necho \"$0 $*\" > " + seen.string() +
                                                            ".part && /bin/mv " + seen.string() + ".part " +
                                                            seen.string() + "\n");
        chmod((bin / name).c_str(), 0755);
    }
    // Under XFCE the XFCE tool must be chosen, though a GNOME one is also on PATH.
    setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
    ASSERT_TRUE(open_default_apps("Lirva"));
    // The record may appear only after open_default_apps has returned, so the test polls for it
    // for up to ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(seen) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("PATH", saved_path.c_str(), 1);
    std::ifstream file(seen);
    std::string line;
    std::getline(file, line);
    // $0 is the full path and no arguments are passed, so the line ends in a single space.
    EXPECT_EQ(line, (bin / "xfce4-mime-settings").string() + " ");
}

}  // namespace
}  // namespace lirva::desktop
