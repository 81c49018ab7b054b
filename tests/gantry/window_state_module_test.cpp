/*
 * Tests window-state persistence at three levels: the record's JSON text, the WindowStateStore
 * that keeps records in a file, and the window_state plugin that restores geometry when a window
 * is created and saves it on close. Text comes from record_to_json or window_state_text and is
 * read back through parse_window_state into a label-to-record map. That map is what the store
 * loads, updates, gets from and saves. The plugin fixture gives every test its own temporary root,
 * so files never carry over between tests. Tests that drive real GTK windows skip themselves when
 * no display can be opened.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "gantry/modules/window_state.h"
#include "base/panic.h"
#include "support/fake_app.h"
#include "support/gtk_test_window.h"
#include "support/module_call.h"
#include "window_record.h"
#include "window_state_store.h"

namespace gantry::modules {
namespace {

namespace fs = std::filesystem;
using namespace state_flags;

// Field order is width, height, x, y, prev_x, prev_y, then maximized, visible, decorated and
// fullscreen, as the key test and the merge cases below show. The negative x checks that positions
// are signed.
const WindowRecord sample{1024, 700, -40, 25, 0, 0, true, true, false, false};

// mkdtemp rewrites the XXXXXX in place, so returning the buffer gives the folder it created.
// EXPECT is used rather than ASSERT because ASSERT cannot return a value from this function.
fs::path temp_folder() {
    char pattern[] = "/tmp/gantry-ws-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    return pattern;
}

// A missing file gives an empty string, because the stream simply yields no characters.
std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The key list is compared as a sequence, so the order of the keys is part of the written format,
// not only which keys appear.
TEST(WindowRecordTest, JsonCarriesTheTenFieldsAndReadsBack) {
    const auto json = record_to_json(sample);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"width", "height", "x", "y", "prev_x", "prev_y", "maximized",
                                              "visible", "decorated", "fullscreen"}));
    // Going through dump and parse proves the record survives as text, not only as an in-memory
    // JSON value.
    EXPECT_EQ(record_from_json(nlohmann::json::parse(json.dump())), sample);
    // A whole file with two labels, one of them a default record, must parse back to the same map.
    EXPECT_EQ(parse_window_state(window_state_text({{"main", sample}, {"other", WindowRecord{}}})),
              (WindowRecords{{"main", sample}, {"other", WindowRecord{}}}));
}

TEST(WindowRecordTest, MalformedFilesAndRecordsGiveNoState) {
    const std::string good = record_to_json(sample).dump();
    // Puts the given JSON text under one key of an otherwise good record and wraps it as the only
    // label, "main".
    auto with = [&](const std::string& key, const std::string& value) {
        auto j = nlohmann::json::parse(good);
        j[key] = nlohmann::json::parse(value);
        return "{\"main\":" + j.dump() + "}";
    };
    // Builds the same one-label file with one key removed.
    auto without = [&](const std::string& key) {
        auto j = nlohmann::json::parse(good);
        j.erase(key);
        return "{\"main\":" + j.dump() + "}";
    };
    // Every case must give an empty map. They cover an empty file, text that is not JSON, an array
    // at the top, a non-object record, a truncated file and a missing field. They also cover a
    // negative width, a width of 2^32 just past the 32-bit unsigned range, an x of 2^31 just past
    // the 32-bit signed range, a fractional y, a string and a null where a boolean belongs, and
    // 5000 levels of nesting.
    const std::vector<std::string> cases{
        "",
        "not json",
        "[" + good + "]",
        "{\"main\": 5}",
        "{\"main\": " + good,  // cut short
        without("prev_y"),
        with("width", "-1"),
        with("width", "4294967296"),
        with("x", "2147483648"),
        with("y", "1.5"),
        with("maximized", "\"yes\""),
        with("visible", "null"),
        "{\"main\":" + std::string(5000, '[') + std::string(5000, ']') + "}",
    };
    // Only the first 120 characters of a failing case are printed, so the 10000-character nesting
    // case stays readable.
    for (const auto& text : cases) EXPECT_TRUE(parse_window_state(text).empty()) << text.substr(0, 120);
}

// The side record holds only a width. It is dropped on its own while main is still read, so a bad
// record is skipped rather than spoiling the whole file.
TEST(WindowRecordTest, OneBadRecordLeavesTheOthers) {
    const auto records =
        parse_window_state("{\"main\":" + record_to_json(sample).dump() + ",\"side\":{\"width\":3}}");
    EXPECT_EQ(records, (WindowRecords{{"main", sample}}));
}

// kept is the default record {0,0,0,0,0,0,false,true,true,false}. Each flag copies only its fields
// from fresh. SIZE takes 800 and 600 and leaves the rest at the defaults. POSITION takes all four
// coordinates, 10, 20, 30 and 40. VISIBLE|DECORATIONS turns both default trues to false. Flags of
// 0 change nothing.
TEST(WindowRecordTest, MergeTakesOnlyTheFlaggedKinds) {
    const WindowRecord kept{};
    const WindowRecord fresh{800, 600, 10, 20, 30, 40, true, false, false, true};
    struct Case {
        std::uint32_t flags;
        WindowRecord expected;
    };
    const std::vector<Case> cases{
        {0, kept},
        {SIZE, {800, 600, 0, 0, 0, 0, false, true, true, false}},
        {POSITION, {0, 0, 10, 20, 30, 40, false, true, true, false}},
        {MAXIMIZED | FULLSCREEN, {0, 0, 0, 0, 0, 0, true, true, true, true}},
        {VISIBLE | DECORATIONS, {0, 0, 0, 0, 0, 0, false, false, false, false}},
        {ALL, fresh},
    };
    for (const auto& c : cases) EXPECT_EQ(merge_record(kept, fresh, c.flags), c.expected) << c.flags;
}

// The file sits two folders deep under a fresh root, so save must create config/app itself. The
// mode check, masked with 0777 to drop the file-type bits, requires owner-only read and write.
TEST(WindowStateStoreTest, SavesPrivatelyAndReadsBack) {
    const fs::path root = temp_folder();
    const fs::path file = root / "config" / "app" / ".window-state.json";
    WindowStateStore store(file, ALL);
    store.update("main", sample);
    ASSERT_TRUE(store.save());

    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    WindowStateStore again(file, ALL);
    again.load();
    EXPECT_EQ(again.get("main"), sample);
    fs::remove_all(root);
}

// After the first save the file is deleted behind the store's back. Saving the same record again
// still reports success but writes nothing, so the store must track whether anything changed since
// its last write. A different record makes it write again.
TEST(WindowStateStoreTest, WritesOnlyWhenSomethingChanged) {
    const fs::path root = temp_folder();
    const fs::path file = root / "state.json";
    WindowStateStore store(file, ALL);
    store.update("main", sample);
    ASSERT_TRUE(store.save());
    fs::remove(file);
    store.update("main", sample);
    ASSERT_TRUE(store.save());
    EXPECT_FALSE(fs::exists(file));
    store.update("main", WindowRecord{});
    ASSERT_TRUE(store.save());
    EXPECT_TRUE(fs::exists(file));
    fs::remove_all(root);
}

// load reports nothing, so no state is checked through get. A missing file and a record with a
// string width both leave "main" absent.
TEST(WindowStateStoreTest, MissingOrMalformedFileIsNoState) {
    const fs::path root = temp_folder();
    WindowStateStore missing(root / "absent.json", ALL);
    missing.load();
    EXPECT_FALSE(missing.get("main"));
    std::ofstream(root / "bad.json") << "{\"main\": {\"width\": \"wide\"}}";
    WindowStateStore bad(root / "bad.json", ALL);
    bad.load();
    EXPECT_FALSE(bad.get("main"));
    fs::remove_all(root);
}

// A file far larger than any state of ours is never read whole: it counts as no state at all, even when
// it begins with a good record.
TEST(WindowStateStoreTest, OversizedFileIsNoState) {
    const fs::path root = temp_folder();
    const fs::path file = root / "state.json";
    // The padding is 1000 bytes, then 2 << 20 = 2097152 bytes. Only the small file must yield
    // main, so the size limit lies somewhere between them; the test compares against 1 << 20. The
    // non-record "pad" value in the small file is also skipped without losing main.
    for (const std::size_t padding : {std::size_t{1000}, std::size_t{2} << 20}) {
        std::ofstream(file) << "{\"main\": " << record_to_json(sample).dump() << ", \"pad\": \""
                            << std::string(padding, 'x') << "\"}";
        WindowStateStore store(file, ALL);
        store.load();
        EXPECT_EQ(store.get("main").has_value(), padding < (1 << 20)) << padding;
    }
    fs::remove_all(root);
}

// Members are initialised in declaration order, so root exists before app is built on it. TearDown
// removes root after every test.
class WindowStateModuleTest : public ::testing::Test {
  protected:
    // Marks the test thread as the main thread before any module call is made.
    void SetUp() override { base::mark_main_thread(); }
    void TearDown() override { fs::remove_all(root); }

    fs::path root = temp_folder();
    test_support::FakeApp app{test_support::context_with_identifier("org.example.ws"), root};
    std::unique_ptr<Plugin> module = window_state(".window-state.json", ALL);
};

// The module's file lives in root/config. Reading "{{{" must not fail initialize, and the close
// and destroy events must leave the bytes exactly as they were rather than saving over them.
TEST_F(WindowStateModuleTest, MalformedFileNeitherFailsNorGetsRewrittenByClosing) {
    fs::create_directories(root / "config");
    std::ofstream(root / "config" / ".window-state.json") << "{{{";
    ASSERT_TRUE(module->initialize(app));
    auto& window = app.add_window("main");
    module->on_window_created(app, window);
    module->on_window_event(app, window, WindowEvent{WindowEventKind::CloseRequested});
    module->on_window_event(app, window, WindowEvent{WindowEventKind::Destroyed});
    EXPECT_EQ(read_text(root / "config" / ".window-state.json"), "{{{");
}

// filename answers with the configured name. restore_state for an unknown label rejects with
// "window not found". A negative flags value is rejected, while a valid flags value resolves even
// though no window was registered.
TEST_F(WindowStateModuleTest, CommandsAnswerSimply) {
    ASSERT_TRUE(module->initialize(app));
    auto name = test_support::call_module(*module, app, "filename", nlohmann::json::object());
    EXPECT_EQ(name->value, ".window-state.json");
    auto restore =
        test_support::call_module(*module, app, "restore_state", {{"label", "nowhere"}, {"flags", 63}});
    EXPECT_FALSE(restore->resolved);
    EXPECT_EQ(restore->value, "window not found");
    auto bad = test_support::call_module(*module, app, "save_window_state", {{"flags", -1}});
    EXPECT_FALSE(bad->resolved);
    EXPECT_TRUE(test_support::call_module(*module, app, "save_window_state", {{"flags", 63}})->resolved);
}

// The size is applied as soon as the window is created. The position only holds once the window is
// mapped, so the test spins the main loop until both are true. The resize is likewise awaited
// before the close request, and that request alone must write the new 500 by 350 size.
TEST_F(WindowStateModuleTest, RestoresTheSavedGeometryAndSavesTheNewOneOnClose) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    fs::create_directories(root / "config");
    const WindowRecord saved{640, 480, 30, 40, 30, 40, false, true, true, false};
    std::ofstream(root / "config" / ".window-state.json") << window_state_text({{"main", saved}});
    ASSERT_TRUE(module->initialize(app));

    test_support::GtkTestWindow window;
    module->on_window_created(app, window);
    int width = 0, height = 0;
    gtk_window_get_size(window.gtk(), &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    gtk_widget_show(GTK_WIDGET(window.gtk()));
    int x = 0, y = 0;
    test_support::spin_until([&] {
        gtk_window_get_position(window.gtk(), &x, &y);
        return gtk_widget_get_mapped(GTK_WIDGET(window.gtk())) && x == 30 && y == 40;
    });
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    gtk_window_resize(window.gtk(), 500, 350);
    test_support::spin_until([&] {
        gtk_window_get_size(window.gtk(), &width, &height);
        return width == 500 && height == 350;
    });
    module->on_window_event(app, window, WindowEvent{WindowEventKind::CloseRequested});
    auto written = parse_window_state(read_text(root / "config" / ".window-state.json"));
    ASSERT_TRUE(written.count("main"));
    EXPECT_EQ(written["main"].width, 500u);
    EXPECT_EQ(written["main"].height, 350u);
    EXPECT_FALSE(written["main"].maximized);
}

// A position of 50000,50000 lies on no monitor, so it is not applied even though the 640 width
// still is.
TEST_F(WindowStateModuleTest, PositionOnNoMonitorIsNotRestored) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    fs::create_directories(root / "config");
    const WindowRecord saved{640, 480, 50000, 50000, 50000, 50000, false, true, true, false};
    std::ofstream(root / "config" / ".window-state.json") << window_state_text({{"main", saved}});
    ASSERT_TRUE(module->initialize(app));

    test_support::GtkTestWindow window;
    module->on_window_created(app, window);
    gtk_widget_show(GTK_WIDGET(window.gtk()));
    test_support::spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window.gtk())); });
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window.gtk(), &x, &y);
    gtk_window_get_size(window.gtk(), &width, &height);
    EXPECT_LT(x, 50000);
    EXPECT_LT(y, 50000);
    EXPECT_EQ(width, 640);
}

}  // namespace
}  // namespace gantry::modules
