// folder_watch and folder_unwatch through the dispatcher: the callback reaches the window that armed
// the watch, on the main loop, and the watch ends when that window is destroyed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "command_call.h"
#include "lib/state.h"
#include "lib/window_events.h"
#include "support/fake_app.h"
#include "temp_folder.h"

namespace lirva {
namespace {

using gantry::test_support::FakeApp;
using gantry::test_support::spin_until;

using test_support::call;

std::optional<std::filesystem::path> watched_root() { return **WATCH_ROOT.lock(); }

TEST(FolderCommands, TheCallbackReachesTheArmingWindowAfterTheQuietPeriodAndTheWatchEndsWithIt) {
    testing::TempFolder tree;
    FakeApp app(gantry::test_support::context_with_identifier("com.example.test"));
    auto& window = app.add_window("main");
    EXPECT_EQ(call(app, "folder_watch", {{"root", tree.path().native()}}), "null");
    // The watch is set up on a thread of its own, which posts nothing to the main loop.
    for (int i = 0; i < 20'000 && watched_root() != tree.path(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(watched_root(), tree.path());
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
