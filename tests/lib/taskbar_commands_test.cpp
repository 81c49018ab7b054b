// The taskbar commands through the dispatcher, on this system's taskbar and desktop entry.
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "command_call.h"
#include "support/fake_app.h"
#include "temp_folder.h"

namespace lirva {
namespace {

using gantry::ProgressState;
using gantry::test_support::FakeApp;

using test_support::call;

// Records the last state and progress the command sets. refuse makes set_progress_bar fail
// instead.
class ProgressWindow final : public gantry::test_support::FakeWindow {
  public:
    ProgressWindow() : FakeWindow("main") {}
    base::Result<void> set_progress_bar(ProgressState s, std::optional<std::uint64_t> p) override {
        if (refuse) return base::fail("no taskbar button");
        state = s;
        progress = p;
        return {};
    }
    std::optional<ProgressState> state;
    std::optional<std::uint64_t> progress;
    bool refuse = false;
};

// 250 is clamped to 100. State names match only in lower case: "Paused" and "stopped" fall back to
// Normal, as does a missing state. A null or missing progress stays empty.
TEST(TaskbarCommands, ProgressStatesMapByteForByteAndProgressIsClampedTo100) {
    FakeApp app(gantry::test_support::context_with_identifier("com.example.test"));
    auto& window = app.add_window(std::make_unique<ProgressWindow>());
    const struct {
        gantry::Json args;
        ProgressState state;
        std::optional<std::uint64_t> progress;
    } cases[] = {
        {{{"progress", 250}}, ProgressState::Normal, 100},
        {{{"progress", 0}, {"state", "paused"}}, ProgressState::Paused, 0},
        {{{"progress", 40}, {"state", "Paused"}}, ProgressState::Normal, 40},
        {{{"progress", 40}, {"state", "stopped"}}, ProgressState::Normal, 40},
        {{{"progress", nullptr}, {"state", "indeterminate"}}, ProgressState::Indeterminate, std::nullopt},
        {{{"state", "error"}}, ProgressState::Error, std::nullopt},
        {{{"progress", nullptr}, {"state", "none"}}, ProgressState::None, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(app, "set_taskbar_progress", c.args), "null") << c.args.dump();
        EXPECT_EQ(window.state, c.state) << c.args.dump();
        EXPECT_EQ(window.progress, c.progress) << c.args.dump();
    }
    // rfind with position 0 tests whether the answer starts with the argument-failure wording for
    // progress.
    EXPECT_EQ(
        call(app, "set_taskbar_progress", {{"progress", -1}}).rfind("rejected: \"invalid args `progress`", 0),
        0u);
    window.refuse = true;
    // The window's own failure text becomes the rejection unchanged.
    EXPECT_EQ(call(app, "set_taskbar_progress", {{"progress", 5}}), "rejected: \"no taskbar button\"");
}

// No common auto-hide switch here: nothing is held, and a marker found is still cleared.
TEST(TaskbarCommands, AutoHideAnswersFalseWritesNoMarkerAndClearsOneFound) {
    lirva::testing::TempFolder root;
    FakeApp app(gantry::test_support::context_with_identifier("com.example.test"), root.path());
    app.add_window("main");
    EXPECT_EQ(call(app, "taskbar_autohide", {{"on", true}}), "false");
    EXPECT_FALSE(std::filesystem::exists(root.path() / "data" / "taskbar-autohide.marker"));
    // Places a marker by hand, so the next call must remove one it did not write.
    const auto marker = root.write("data/taskbar-autohide.marker");
    EXPECT_EQ(call(app, "taskbar_autohide", {{"on", false}}), "false");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(TaskbarCommands, TheJumpListTitleIsTrimmedAndABlankOneRemovesTheTask) {
    lirva::testing::TempFolder data;
    std::optional<std::string> previous;
    // The desktop entry is written under $XDG_DATA_HOME/applications and named by the app
    // identifier. The variable is pointed at a temporary folder and restored at the end.
    if (const char* set = ::getenv("XDG_DATA_HOME")) previous = set;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    FakeApp app(gantry::test_support::context_with_identifier("com.example.test"));
    app.add_window("main");
    const auto entry = data.path() / "applications" / "com.example.test.desktop";

    // The leading ideographic space and the trailing tab and newline are trimmed, while the em
    // dash inside the title is kept.
    EXPECT_EQ(call(app, "set_jump_list", {{"title", "\u3000 Continue reading \u2014 Emma\t\n"}}), "null");
    GKeyFile* keys = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(keys, entry.c_str(), G_KEY_FILE_NONE, nullptr));
    char* name = g_key_file_get_string(keys, "Desktop Action continue", "Name", nullptr);
    EXPECT_STREQ(name, "Continue reading \u2014 Emma");
    g_free(name);
    g_key_file_free(keys);

    // A title of spaces and an em space trims to nothing, and the whole desktop entry is removed.
    EXPECT_EQ(call(app, "set_jump_list", {{"title", " \u2003 "}}), "null");
    EXPECT_FALSE(std::filesystem::exists(entry));

    if (previous)
        ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace lirva
