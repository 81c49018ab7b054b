/*
 * Tests the core module families by sending commands through call_module to a FakeApp built from a
 * fixed context, then checking whether each call was taken, answered and resolved, and what value
 * it carried. The fixture builds the full core_modules list for each test and finds a family by
 * its name. The path helpers, listener delivery and delivery script are also tested directly,
 * without the fixture. Window tests that need real toolkit state initialise GTK and skip when
 * there is no display. Event tests register listeners from chosen windows and then read the
 * scripts each fake window received.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/panic.h"
#include "event_listeners.h"
#include "gantry/modules/core_modules.h"
#include "path_ops.h"
#include "support/fake_app.h"
#include "support/gtk_test_window.h"
#include "support/module_call.h"

namespace gantry::modules {
namespace {

using test_support::call_module;
using test_support::FakeApp;

// The app-family expectations in AppFamilyAnswersFromTheDefinition are taken from these fields, so
// identifier, name and version must stay in step with that table.
Context lirva_like_context() {
    Context c;
    c.product_name = "Reader";
    c.identifier = "org.example.reader";
    c.version = *Version::parse("2.12.1151");
    // A single default window config; no other window settings are given.
    c.windows = {WindowConfig{}};
    return c;
}

class CoreModulesTest : public ::testing::Test {
  protected:
    // Work for the main thread then runs at once, as it does inside the event loop.
    void SetUp() override { base::mark_main_thread(); }

    // Linear search by name(); every name passed in these tests appears in the list checked by
    // ProvidesEveryFamilyOnce.
    Plugin& module(std::string_view name) {
        auto it = std::find_if(modules.begin(), modules.end(), [&](auto& m) { return m->name() == name; });
        EXPECT_NE(it, modules.end()) << name;
        return **it;
    }

    // app is declared before modules, so the fake app exists before core_modules() runs.
    FakeApp app{lirva_like_context()};
    std::vector<std::unique_ptr<Plugin>> modules = core_modules();
};

// Sorting makes the check independent of the order core_modules returns families, and a family
// listed twice would show up as a duplicate name and fail.
TEST_F(CoreModulesTest, ProvidesEveryFamilyOnce) {
    std::vector<std::string> names;
    for (auto& m : modules) names.emplace_back(m->name());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"app", "event", "image", "menu", "path", "resources", "tray",
                                               "webview", "window"}));
}

TEST_F(CoreModulesTest, AppFamilyAnswersFromTheDefinition) {
    // bundle_type is expected as JSON null, while every other answer is a plain string or boolean.
    const std::vector<std::pair<std::string, Json>> cases{
        {"identifier", "org.example.reader"},
        {"name", "Reader"},
        {"version", "2.12.1151"},
        {"gantry_version", std::string(gantry_version)},
        {"supports_multiple_windows", true},
        {"bundle_type", nullptr},
    };
    // The ASSERT on answered stops the whole test before value is compared when a command never
    // answers.
    for (const auto& [command, expected] : cases) {
        auto answer = call_module(module("app"), app, command, Json::object());
        ASSERT_TRUE(answer->answered) << command;
        EXPECT_TRUE(answer->resolved) << command;
        EXPECT_EQ(answer->value, expected) << command;
    }
}

// register_listener resolves with event and handler given; remove_listener without channelId is
// rejected, and the error names the missing key both in the `args` prefix and in the detail.
TEST_F(CoreModulesTest, AppListenersNeedTheirArguments) {
    auto ok =
        call_module(module("app"), app, "register_listener", {{"event", "back-button"}, {"handler", 3}});
    EXPECT_TRUE(ok->resolved);
    auto missing = call_module(module("app"), app, "remove_listener", {{"event", "back-button"}});
    EXPECT_FALSE(missing->resolved);
    EXPECT_EQ(missing->value,
              "invalid args `channelId` for command `remove_listener`: command remove_listener "
              "missing required key channelId");
}

// taken false means the family declined the command and left it for another handler, rather than
// rejecting it.
TEST_F(CoreModulesTest, UnknownCommandsAreLeftToTheRouter) {
    for (const char* family : {"app", "window", "path", "event"})
        EXPECT_FALSE(call_module(module(family), app, "no_such_command", Json::object())->taken) << family;
}

// Families with no implementation take and answer every command at once with a rejection built as
// "plugin:" + family + "|" + command + the fixed suffix, e.g. "plugin:menu|new is not supported on
// this platform".
TEST_F(CoreModulesTest, UnsupportedFamiliesRefuseAtOnce) {
    const std::vector<std::pair<std::string, std::string>> cases{{"menu", "new"},
                                                                 {"tray", "set_icon"},
                                                                 {"image", "from_bytes"},
                                                                 {"resources", "close"},
                                                                 {"webview", "webview_size"}};
    for (const auto& [family, command] : cases) {
        auto answer = call_module(module(family), app, command, Json::object());
        ASSERT_TRUE(answer->taken && answer->answered) << family;
        EXPECT_FALSE(answer->resolved);
        EXPECT_EQ(answer->value, "plugin:" + family + "|" + command + " is not supported on this platform");
    }
}

// No window was added to the app, so the label lookup finds nothing and the command is rejected
// with "window not found" instead of being left untaken.
TEST_F(CoreModulesTest, WindowQueriesWithoutTheWindowAreRefused) {
    auto answer = call_module(module("window"), app, "inner_size", {{"label", "elsewhere"}});
    ASSERT_TRUE(answer->answered);
    EXPECT_FALSE(answer->resolved);
    EXPECT_EQ(answer->value, "window not found");
}

// get_all_windows lists the labels of added windows, and activity_name and scene_identifier answer
// null with only a fake window. monitor_from_point checks its argument types first, so a string x
// is rejected with an f64 type error.
TEST_F(CoreModulesTest, WindowFamilyAnswersWhatNeedsNoWindow) {
    app.add_window("main");
    EXPECT_EQ(call_module(module("window"), app, "get_all_windows", Json::object())->value,
              Json::array({"main"}));
    EXPECT_EQ(call_module(module("window"), app, "activity_name", Json::object())->value, nullptr);
    EXPECT_EQ(call_module(module("window"), app, "scene_identifier", Json::object())->value, nullptr);
    auto bad = call_module(module("window"), app, "monitor_from_point", {{"x", "left"}, {"y", 0}});
    EXPECT_FALSE(bad->resolved);
    EXPECT_EQ(
        bad->value,
        "invalid args `x` for command `monitor_from_point`: invalid type: string \"left\", expected f64");
}

// Each case gives the command, its args, whether it should resolve, and the value or error text.
// extname answers without the dot and fails when there is no extension. join drops empty segments
// and collapses "b/..", so a + b/.. + c gives "a/c". resolve restarts at the absolute "/root", so
// "x" is discarded and the result is "/root/y".
TEST_F(CoreModulesTest, PathFamilyThroughItsCommands) {
    struct Case {
        std::string command;
        Json args;
        bool resolved;
        Json value;
    };
    const std::vector<Case> cases{
        {"basename", {{"path", "/books/a.epub"}, {"ext", ".epub"}}, true, "a"},
        {"dirname", {{"path", "/books/a.epub"}}, true, "/books"},
        {"extname", {{"path", "/books/a.epub"}}, true, "epub"},
        {"extname", {{"path", "/books/README"}}, false, "Could not get path extension"},
        {"is_absolute", {{"path", "books"}}, true, false},
        {"normalize", {{"path", "/a/./b/../c//"}}, true, "/a/c/"},
        {"join", {{"paths", {"a", "", "b/..", "c"}}}, true, "a/c"},
        {"resolve", {{"paths", {"x", "/root", "y"}}}, true, "/root/y"},
        {"resolve_directory", {{"directory", 13}}, true, "/nonexistent/config"},
        {"resolve_directory",
         {{"directory", 14}, {"path", "db/x.sqlite"}},
         true,
         "/nonexistent/data/db/x.sqlite"},
        {"resolve_directory", {{"directory", 11}}, false, "unknown path"},
        {"join",
         {{"paths", "a"}},
         false,
         "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence"},
    };
    for (const auto& c : cases) {
        auto answer = call_module(module("path"), app, c.command, c.args);
        ASSERT_TRUE(answer->answered) << c.command;
        EXPECT_EQ(answer->resolved, c.resolved) << c.command << " " << c.args;
        EXPECT_EQ(answer->value, c.value) << c.command << " " << c.args;
    }
}

// A nullopt entry means the helper returns an error. "a//b//" ignores repeated and trailing
// separators, giving basename "b" and dirname "a". ".hidden" and "name." have no extension. "/"
// and "" give no basename, and "a/.." has no basename but has dirname "a".
TEST(PathOpsTest, NamesAndFolders) {
    struct Case {
        std::string path;
        std::optional<std::string> base, dir, ext;
    };
    const std::vector<Case> cases{
        {"/a/b.tar.gz", "b.tar.gz", "/a", "gz"},
        {"b/", "b", ".", std::nullopt},
        {"/b", "b", "/", std::nullopt},
        {"a//b//", "b", "a", std::nullopt},
        {".hidden", ".hidden", ".", std::nullopt},
        {"name.", "name.", ".", std::nullopt},
        {"/", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"a/..", std::nullopt, "a", std::nullopt},
    };
    // Turns a Result into an optional so an error compares equal to the nullopt entries in the
    // table.
    auto value = [](const base::Result<std::string>& r) { return r ? std::optional(*r) : std::nullopt; };
    for (const auto& c : cases) {
        EXPECT_EQ(value(path_basename(c.path, std::nullopt)), c.base) << c.path;
        EXPECT_EQ(value(path_dirname(c.path)), c.dir) << c.path;
        EXPECT_EQ(value(path_extname(c.path)), c.ext) << c.path;
    }
    // When ext equals the whole basename it is not stripped, so the name stays "x.epub".
    EXPECT_EQ(*path_basename("/a/x.epub", std::string("x.epub")), "x.epub");
}

// Normalising turns an empty path into ".", stops ".." at the root ("/.." gives "/"), and keeps
// ".." that cannot collapse in relative paths ("a/../.." gives ".."). "|" is an ordinary
// character. join of no segments gives ".", and a second absolute segment is appended rather than
// restarting. resolve with no segments returns the base; "a/" then "../b/" on "/home/u" gives
// "/home/u/b" with no trailing slash.
TEST(PathOpsTest, NormaliseJoinResolve) {
    const std::vector<std::pair<std::string, std::string>> normal{
        {"", "."},         {"./", "./"},           {"/..", "/"},        {"../a/..", ".."},
        {"a/../..", ".."}, {"/a/b/../../..", "/"}, {"a|b/./c", "a|b/c"}};
    for (const auto& [in, out] : normal) EXPECT_EQ(path_normalize(in), out) << in;
    EXPECT_EQ(path_join({}), ".");
    EXPECT_EQ(path_join({"/a", "/b"}), "/a/b");
    EXPECT_EQ(path_resolve({}, "/home/u"), "/home/u");
    EXPECT_EQ(path_resolve({"a/", "../b/"}, "/home/u"), "/home/u/b");
}

// The window is shown and the loop spun until it is mapped, so size, visibility and monitor
// queries read real toolkit state. The title holds a dash and a "|" to check that it comes back
// unchanged.
TEST_F(CoreModulesTest, WindowQueriesReadTheRealWindow) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    auto& window = app.add_window(std::make_unique<test_support::GtkTestWindow>());
    gtk_window_set_title(window.gtk(), "Reader — a|b");
    gtk_window_set_resizable(window.gtk(), FALSE);
    gtk_widget_show(GTK_WIDGET(window.gtk()));
    test_support::spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window.gtk())); });
    // On failure the message includes the answer value, which carries the error text when a
    // command was rejected.
    auto ask = [&](const char* command, Json args = Json::object()) {
        auto answer = call_module(module("window"), app, command, std::move(args));
        EXPECT_TRUE(answer->answered && answer->resolved) << command << " " << answer->value;
        return answer->value;
    };
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window.gtk()));
    EXPECT_EQ(ask("title", {{"label", "main"}}), "Reader — a|b");
    // Commands sent without a label still find this window. The size is expected as 400x300
    // multiplied by the widget scale factor.
    EXPECT_EQ(ask("inner_size"), (Json{{"width", 400 * scale}, {"height", 300 * scale}}));
    EXPECT_EQ(ask("scale_factor"), double(scale));
    EXPECT_EQ(ask("is_visible"), true);
    EXPECT_EQ(ask("is_resizable"), false);
    // A window set non-resizable is also reported as not maximizable, while still minimizable.
    EXPECT_EQ(ask("is_maximizable"), false);
    EXPECT_EQ(ask("is_minimizable"), true);
    EXPECT_EQ(ask("is_fullscreen"), false);
    EXPECT_EQ(ask("is_decorated"), true);
    const Json monitors = ask("available_monitors");
    ASSERT_FALSE(monitors.empty());
    // The point 0,0 is expected on the first listed monitor, and -5,-5 on no monitor, which
    // answers null.
    EXPECT_EQ(ask("monitor_from_point", {{"x", 0}, {"y", 0}}), monitors[0]);
    EXPECT_EQ(ask("monitor_from_point", {{"x", -5}, {"y", -5}}), nullptr);
    EXPECT_EQ(ask("current_monitor"), monitors[0]);
    // The theme depends on the desktop, so either answer passes.
    EXPECT_TRUE(ask("theme") == "light" || ask("theme") == "dark");
}

// Adds two fake windows, "main" and "side". listen sends the listen command from the window whose
// label is passed as the last call_module argument, and returns the listener id the command
// resolves with.
class EventFamilyTest : public CoreModulesTest {
  protected:
    Json listen(const std::string& window, const std::string& event, Json target, int handler) {
        auto answer =
            call_module(module("event"), app, "listen",
                        {{"event", event}, {"target", std::move(target)}, {"handler", handler}}, window);
        EXPECT_TRUE(answer->resolved) << answer->value;
        return answer->value;
    }
    // These members are initialised after the base fixture, so app already exists when the windows
    // are added.
    test_support::FakeWindow& main = app.add_window("main");
    test_support::FakeWindow& side = app.add_window("side");
};

TEST_F(EventFamilyTest, EmitReachesEveryListenerOfTheEventInItsOwnPage) {
    const Json id = listen("main", "book-opened", {{"kind", "Any"}}, 7);
    listen("side", "book-opened", {{"kind", "Window"}, {"label", "side"}}, 9);
    listen("side", "other", {{"kind", "Any"}}, 11);

    auto answer = call_module(module("event"), app, "emit",
                              {{"event", "book-opened"}, {"payload", {{"title", "A\u2028B"}}}});
    EXPECT_TRUE(answer->resolved);
    ASSERT_EQ(main.scripts.size(), 1u);
    ASSERT_EQ(side.scripts.size(), 1u);
    EXPECT_NE(main.scripts[0].find("window['_7']"), std::string::npos);
    EXPECT_NE(main.scripts[0].find(R"("event":"book-opened","id":)" + id.dump()), std::string::npos)
        << main.scripts[0];
    EXPECT_NE(main.scripts[0].find(R"("payload":{"title":"A\u2028B"})"), std::string::npos)
        << main.scripts[0];
    EXPECT_NE(side.scripts[0].find("window['_9']"), std::string::npos);
}

// emit_to "side" reaches main's Any listener (handler 1) and side's Window "side" listener
// (handler 3), but not main's Window "main" listener (handler 2). So each window gets one script.
TEST_F(EventFamilyTest, EmitToReachesOnlyListenersThatHearTheTarget) {
    listen("main", "ping", {{"kind", "Any"}}, 1);
    listen("main", "ping", {{"kind", "Window"}, {"label", "main"}}, 2);
    listen("side", "ping", {{"kind", "Window"}, {"label", "side"}}, 3);

    call_module(module("event"), app, "emit_to", {{"event", "ping"}, {"target", "side"}});
    ASSERT_EQ(main.scripts.size(), 1u);
    EXPECT_NE(main.scripts[0].find("window['_1']"), std::string::npos);
    ASSERT_EQ(side.scripts.size(), 1u);
    EXPECT_NE(side.scripts[0].find("window['_3']"), std::string::npos);
}

// unlisten removes main's listener by its id, and the Destroyed window event drops side's
// listeners, so the later emit writes no script anywhere.
TEST_F(EventFamilyTest, UnlistenAndClosedWindowsStopDelivery) {
    const Json id = listen("main", "tick", {{"kind", "Any"}}, 1);
    listen("side", "tick", {{"kind", "Any"}}, 2);
    EXPECT_TRUE(
        call_module(module("event"), app, "unlisten", {{"event", "tick"}, {"eventId", id}})->resolved);
    module("event").on_window_event(app, side, WindowEvent{WindowEventKind::Destroyed});

    call_module(module("event"), app, "emit", {{"event", "tick"}});
    EXPECT_TRUE(main.scripts.empty());
    EXPECT_TRUE(side.scripts.empty());
}

// Each is rejected: an event name with a space, a Window target without a label, an unknown target
// kind, a negative handler, a non-string target for emit_to, and an empty event name.
TEST_F(EventFamilyTest, RefusesBadNamesAndTargets) {
    const std::vector<std::pair<std::string, Json>> cases{
        {"listen", {{"event", "has space"}, {"handler", 1}}},
        {"listen", {{"event", "ok"}, {"target", {{"kind", "Window"}}}, {"handler", 1}}},
        {"listen", {{"event", "ok"}, {"target", {{"kind", "Planet"}, {"label", "x"}}}, {"handler", 1}}},
        {"listen", {{"event", "ok"}, {"handler", -1}}},
        {"emit_to", {{"event", "ok"}, {"target", 5}}},
        {"emit", {{"event", ""}}},
    };
    for (const auto& [command, args] : cases) {
        auto answer = call_module(module("event"), app, command, args);
        ASSERT_TRUE(answer->answered);
        EXPECT_FALSE(answer->resolved) << args;
    }
}

// The script looks up window['_' + handler] and calls it only when it is a function, passing
// event, listener id and payload. The payload string is embedded as serialised JSON, with only the
// quote escaped.
TEST(EventListenersTest, DeliveryScriptCallsOnlyAnExistingCallback) {
    const Listener listener{4, "e", "main", {}, 12};
    EXPECT_EQ(
        delivery_script(listener, Json("x</script>\"")),
        R"((function(){var h=window['_12'];if(typeof h==='function')h({"event":"e","id":4,"payload":"x</script>\""});})();)");
}

}  // namespace
}  // namespace gantry::modules
