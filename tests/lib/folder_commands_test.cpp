// folder_watch and folder_unwatch through the dispatcher: the callback reaches the window that armed
// the watch, on the main loop, and the watch ends when that window is destroyed.
#include <gtest/gtest.h>

#include "lib/commands/dispatch.h"
#include "lib/state.h"
#include "lib/window_events.h"
#include "support/fake_app.h"
#include "temp_folder.h"

namespace lirva {
namespace {

using gantry::test_support::FakeApp;
using gantry::test_support::spin_until;

// Answers the call's result as JSON text, or "rejected: " and the text.
std::string call(FakeApp& app, const std::string& command, gantry::Json args) {
    std::string answer;
    gantry::Responder responder(
        [&answer](bool resolved, std::string json) { answer = resolved ? json : "rejected: " + json; });
    gantry::Invoke invoke{command, gantry::Payload(std::move(args)), "main", true, responder};
    EXPECT_TRUE(dispatch_command(app, invoke));
    return answer;
}

std::optional<std::filesystem::path> watched_root() { return **WATCH_ROOT.lock(); }

TEST(FolderCommands, TheCallbackReachesTheArmingWindowAfterTheQuietPeriodAndTheWatchEndsWithIt) {
    testing::TempFolder tree;
    FakeApp app(gantry::test_support::context_with_identifier("com.example.test"));
    auto& window = app.add_window("main");
    EXPECT_EQ(call(app, "folder_watch", {{"root", tree.path().native()}}), "null");
    EXPECT_EQ(watched_root(), tree.path());
    tree.write("a.epub");
    ASSERT_TRUE(spin_until([&] { return !window.scripts.empty(); }));
    EXPECT_EQ(window.scripts,
              std::vector<std::string>{"window.__lirvaFolderChanged && window.__lirvaFolderChanged()"});

    on_window_event(app, window, gantry::WindowEvent{gantry::WindowEventKind::Destroyed});
    EXPECT_FALSE(watched_root());
    EXPECT_FALSE(**WATCHER.lock());
}

TEST(FolderCommands, UnwatchAnswersNullAndAMissingRootIsAnArgumentFailure) {
    FakeApp app(gantry::test_support::context_with_identifier("com.example.test"));
    app.add_window("main");
    EXPECT_EQ(call(app, "folder_unwatch", nullptr), "null");
    EXPECT_EQ(call(app, "folder_watch", gantry::Json::object()),
              "rejected: \"invalid args `root` for command `folder_watch`: command folder_watch missing "
              "required key root\"");
}

}  // namespace
}  // namespace lirva
