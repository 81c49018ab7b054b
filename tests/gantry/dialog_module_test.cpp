/*
 * Tests the dialog module: option parsing from command payloads, case-insensitive extension
 * patterns, OnceCallback, rejection of bad arguments, the injected page script run under Node, and
 * real GTK dialogs. Commands that open a box answer later. The call returns unanswered, the test
 * finds the mapped dialog of the expected type and sends it a response, then spins the main loop
 * until the answer arrives. Display tests point settings at an in-memory backend, turn off the
 * portal and redirect the XDG folders to a scratch directory for the whole suite, then remove that
 * directory.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/panic.h"
#include "dialog_options.h"
#include "gantry/modules/dialog.h"
#include "gobject_ptr.h"
#include "once_callback.h"
#include "support/fake_app.h"
#include "support/module_call.h"

namespace gantry::modules {
namespace {

using test_support::call_module;

// Keys are read in camelCase (okLabel, cancelLabel). The third argument is the kind used when the
// payload has none, and an absent title stays an empty optional.
TEST(DialogOptionsTest, MessageOptionsReadEveryKey) {
    auto o = message_options("ask",
                             Payload(Json{{"message", "Delete?"},
                                          {"title", "Library"},
                                          {"kind", "warning"},
                                          {"okLabel", "Delete"},
                                          {"cancelLabel", "Keep"}}),
                             MessageKind::Question);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->message, "Delete?");
    EXPECT_EQ(o->title, "Library");
    EXPECT_EQ(o->kind, MessageKind::Warning);
    EXPECT_EQ(o->ok_label, "Delete");
    EXPECT_EQ(o->cancel_label, "Keep");
    auto plain = message_options("ask", Payload(Json{{"message", "?"}}), MessageKind::Question);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->kind, MessageKind::Question);
    EXPECT_FALSE(plain->title);
}

// Each error names the offending key and the command passed in, then a type or value detail. Only
// info, warning and error are listed as accepted kinds.
TEST(DialogOptionsTest, MessageOptionsRefuseBadValues) {
    const std::vector<std::pair<Json, std::string>> cases{
        {Json::object(),
         "invalid args `message` for command `message`: command message missing required key message"},
        {{{"message", 5}},
         "invalid args `message` for command `message`: invalid type: integer `5`, expected a string"},
        {{{"message", "m"}, {"kind", "fatal"}},
         "invalid args `kind` for command `message`: invalid value: string \"fatal\", expected one of "
         "`info`, "
         "`warning`, `error`"},
        {{{"message", "m"}, {"title", false}},
         "invalid args `title` for command `message`: invalid type: boolean `false`, expected a string"},
    };
    for (const auto& [args, text] : cases) {
        auto o = message_options("message", Payload(args), MessageKind::Info);
        ASSERT_FALSE(o) << args;
        EXPECT_EQ(o.error().message, text);
    }
}

// Options sit under an "options" key, and leaving it out gives all defaults with no filters. Every
// bad case is reported against the key `options`, followed by the inner detail.
TEST(DialogOptionsTest, FileDialogOptions) {
    auto none = file_dialog_options("open", Payload(Json::object()));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->multiple || none->directory || none->title || none->default_path);
    EXPECT_TRUE(none->filters.empty());

    auto full = file_dialog_options(
        "open", Payload(Json{{"options",
                              {{"title", "Add books"},
                               {"defaultPath", "/books"},
                               {"multiple", true},
                               {"directory", false},
                               {"filters", {{{"name", "Books"}, {"extensions", {"epub", "pdf"}}}}}}}}));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->title, "Add books");
    EXPECT_EQ(full->default_path, "/books");
    EXPECT_TRUE(full->multiple);
    EXPECT_EQ(full->filters, (std::vector<FileFilter>{{"Books", {"epub", "pdf"}}}));

    const std::vector<std::pair<Json, std::string>> bad{
        {Json{{"options", 3}}, "invalid type: integer `3`, expected a map"},
        {Json{{"options", {{"multiple", "yes"}}}}, "invalid type: string \"yes\", expected a boolean"},
        {Json{{"options", {{"filters", {{{"name", "x"}}}}}}},
         "invalid type: map, expected a filter with a name and a list of extensions"},
        {Json{{"options", {{"filters", {{{"name", "x"}, {"extensions", {1}}}}}}}},
         "invalid type: integer `1`, expected a string"},
    };
    for (const auto& [args, detail] : bad) {
        auto refused = file_dialog_options("open", Payload(args));
        ASSERT_FALSE(refused) << args;
        EXPECT_EQ(refused.error().message, "invalid args `options` for command `open`: " + detail);
    }
}

// Each letter becomes a two-case bracket, digits stay as they are, a leading dot is dropped, and
// "*" passes through unchanged. For example, "cb7" gives "*.[cC][bB]7".
TEST(DialogOptionsTest, ExtensionPatternsIgnoreLetterCase) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"epub", "*.[eE][pP][uU][bB]"}, {".PDF", "*.[pP][dD][fF]"}, {"cb7", "*.[cC][bB]7"}, {"*", "*"}};
    for (const auto& [extension, pattern] : cases) EXPECT_EQ(extension_pattern(extension), pattern);
}

// once(1) runs the callback and once(2) is ignored. The moved-to callback runs with the fallback
// -1 when destroyed without being called, and the moved-from one adds nothing, so -1 appears
// exactly once.
TEST(OnceCallbackTest, RunsExactlyOnce) {
    std::vector<int> seen;
    {
        OnceCallback<int> once([&](int v) { seen.push_back(v); }, -1);
        once(1);
        once(2);
    }
    {
        OnceCallback<int> dropped([&](int v) { seen.push_back(v); }, -1);
        OnceCallback<int> moved(std::move(dropped));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, -1}));
}

class DialogModuleTest : public ::testing::Test {
  protected:
    void SetUp() override { base::mark_main_thread(); }
    test_support::FakeApp app{test_support::context_with_identifier("org.example.dialog")};
    std::unique_ptr<Plugin> module = dialog();
};

// Bad arguments are rejected before any dialog opens, while an unknown command such as "pick" is
// not taken at all.
TEST_F(DialogModuleTest, RefusesBadArgumentsAtOnceAndLeavesUnknownCommands) {
    auto answer = call_module(*module, app, "confirm", Json::object());
    ASSERT_TRUE(answer->answered);
    EXPECT_FALSE(answer->resolved);
    EXPECT_EQ(answer->value,
              "invalid args `message` for command `confirm`: command confirm missing required key message");
    EXPECT_FALSE(call_module(*module, app, "open", {{"options", "all"}})->resolved);
    EXPECT_FALSE(call_module(*module, app, "pick", Json::object())->taken);
}

// The page script, run by Node with a stand-in for the framework's invoke.
TEST_F(DialogModuleTest, AlertReturnsAtOnceAndConfirmHandsBackThePromise) {
    // Node must be on PATH. A missing node fails this test rather than skipping it.
    gchar* node = g_find_program_in_path("node");
    ASSERT_NE(node, nullptr) << "node is missing: scripts/deps.sh installs it";
    g_free(node);
    // The module contributes exactly one init script. It runs after a harness that makes
    // globalThis the window and stubs invoke to record calls: confirm resolves true, confirm with
    // message "refused" rejects, and every other command rejects. The checks cover four things:
    // alert returns undefined at once and sends its argument as a string; confirm returns a
    // promise; a rejection reaches the caller; and alert's rejected call leaves no unhandled
    // rejection.
    const auto scripts = module->init_scripts();
    ASSERT_EQ(scripts.size(), 1u);
    const std::string harness = R"JS(
const calls = [];
let unhandled = 0;
process.on('unhandledRejection', () => { unhandled++; });
globalThis.window = globalThis;
window.__GANTRY_INTERNALS__ = {
  invoke: (cmd, args) => {
    calls.push([cmd, args]);
    if (cmd === 'plugin:dialog|confirm' && args.message === 'refused') return Promise.reject('Command plugin:dialog|confirm not allowed by ACL');
    if (cmd === 'plugin:dialog|confirm') return Promise.resolve(true);
    return Promise.reject('Command plugin:dialog|message not allowed by ACL');
  }
};
)JS" + scripts[0] + R"JS(
(async () => {
  const fail = (why) => { console.log('FAIL ' + why); process.exit(1); };
  if (window.alert(42) !== undefined) fail('alert answered something');
  if (JSON.stringify(calls[0]) !== JSON.stringify(['plugin:dialog|message', { message: '42' }])) fail('alert sent ' + JSON.stringify(calls[0]));
  const asked = window.confirm('Sure?');
  if (!(asked instanceof Promise)) fail('confirm did not return a promise');
  if ((await asked) !== true) fail('confirm did not resolve to the answer');
  if (JSON.stringify(calls[1]) !== JSON.stringify(['plugin:dialog|confirm', { message: 'Sure?' }])) fail('confirm sent ' + JSON.stringify(calls[1]));
  let rejected = null;
  await window.confirm('refused').catch((e) => { rejected = e; });
  if (rejected !== 'Command plugin:dialog|confirm not allowed by ACL') fail('confirm did not reject: ' + rejected);
  await new Promise((r) => setTimeout(r, 0));
  if (unhandled !== 0) fail('a refused alert left an unhandled rejection');
  console.log('OK');
})();
)JS";
    // The process id in the file name keeps runs in parallel processes from sharing a file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("gantry-dialog-" + std::to_string(getpid()) + ".js");
    std::ofstream(file) << harness;
    gchar* out = nullptr;
    gint status = 0;
    const std::string command = "node " + file.string();
    // The spawn waits for node to exit and captures stdout. The script prints "OK" only when every
    // check passes and prints "FAIL ..." otherwise, so comparing the output catches both outcomes.
    ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr));
    const std::string output = out ? out : "";
    g_free(out);
    std::filesystem::remove(file);
    EXPECT_EQ(output, "OK\n");
}

// The toolkit's own boxes; skipped without a display.
class DialogDisplayTest : public DialogModuleTest {
  protected:
    // The file chooser keeps settings and recent files; they go to memory and a scratch folder, and it
    // looks for no portal.
    static void SetUpTestSuite() {
        g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
        g_setenv("GTK_USE_PORTAL", "0", TRUE);
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the path of the created
        // folder.
        char pattern[] = "/tmp/gantry-dialog-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        // Each XDG folder becomes a subfolder of scratch named after its variable.
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            g_setenv(v, (scratch / v).c_str(), TRUE);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(scratch); }
    void SetUp() override {
        // The skip comes before the base SetUp, so a run without a display does no other setup.
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        DialogModuleTest::SetUp();
    }
    static inline std::filesystem::path scratch;

    // The dialog of the given type once it is on screen; prepare runs on it, then it gets response.
    static bool respond_to(GType type, int response, const std::function<void(GtkWidget*)>& prepare = {}) {
        // The search keeps the last mapped toplevel of the type. It returns false if none appeared
        // while spin_until was spinning.
        GtkWidget* found = nullptr;
        test_support::spin_until([&] {
            GList* all = gtk_window_list_toplevels();
            for (GList* w = all; w; w = w->next)
                if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                    found = GTK_WIDGET(w->data);
            g_list_free(all);
            return found != nullptr;
        });
        if (!found) return false;
        if (prepare) prepare(found);
        gtk_dialog_response(GTK_DIALOG(found), response);
        return true;
    }
};

// answered must still be false right after the call, showing the box does not block the loop. OK
// and YES answer true; CANCEL and DELETE_EVENT (closing the box) answer false; message answers
// null.
TEST_F(DialogDisplayTest, QuestionBoxesAnswerTheChoiceAndMessagesAnswerNull) {
    struct Case {
        std::string command;
        int response;
        Json expected;
    };
    const std::vector<Case> cases{
        {"confirm", GTK_RESPONSE_OK, true},    {"confirm", GTK_RESPONSE_CANCEL, false},
        {"ask", GTK_RESPONSE_YES, true},       {"ask", GTK_RESPONSE_DELETE_EVENT, false},
        {"message", GTK_RESPONSE_OK, nullptr},
    };
    for (const auto& c : cases) {
        auto answer = call_module(*module, app, c.command, {{"message", "Question"}});
        EXPECT_FALSE(answer->answered) << "a box must not block the loop";
        ASSERT_TRUE(respond_to(GTK_TYPE_MESSAGE_DIALOG, c.response)) << c.command;
        ASSERT_TRUE(test_support::spin_until([&] { return answer->answered; }));
        EXPECT_TRUE(answer->resolved);
        EXPECT_EQ(answer->value, c.expected) << c.command;
    }
}

// pick_folder is called on another thread, and the thread is joined before the dialog is looked
// for, so the response is sent from the main thread. After cancelling, the loop is drained so that
// a second answer would be recorded and fail the comparison.
TEST_F(DialogDisplayTest, FolderPickFromAnotherThreadAnswersOnceWithNothingWhenCancelled) {
    std::vector<std::optional<std::string>> answers;
    std::thread caller(
        [&] { pick_folder(app, [&](std::optional<std::string> folder) { answers.push_back(folder); }); });
    caller.join();
    ASSERT_TRUE(respond_to(GTK_TYPE_FILE_CHOOSER_DIALOG, GTK_RESPONSE_CANCEL));
    ASSERT_TRUE(test_support::spin_until([&] { return !answers.empty(); }));
    // Let anything queued behind the answer run, so a second answer would show.
    test_support::spin_until([] { return !g_main_context_pending(nullptr); });
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST_F(DialogDisplayTest, FolderPickAnswersTheChosenFolder) {
    // The folder name holds a "|" to check that the chosen path comes back unchanged.
    const std::string folder = (scratch / "Books|2024").string();
    std::filesystem::create_directories(folder);
    std::vector<std::optional<std::string>> answers;
    pick_folder(app, [&](std::optional<std::string> chosen) { answers.push_back(chosen); });
    // prepare sets the chooser's folder and waits until the chooser reports it, so the accept
    // response picks that folder.
    ASSERT_TRUE(respond_to(GTK_TYPE_FILE_CHOOSER_DIALOG, GTK_RESPONSE_ACCEPT, [&](GtkWidget* chooser) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
        test_support::spin_until([&] {
            // GChars takes ownership of the returned string and frees it.
            gtk::GChars current(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser)));
            return current && folder == current.get();
        });
    }));
    ASSERT_TRUE(test_support::spin_until([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{folder}));
}

}  // namespace
}  // namespace gantry::modules
