// The watched library folder: the event filter and debounce rules, and whole watches over real files.
// Most cases take the quiet period as one hour and end the watch to flush: ending it delivers every
// change made before, and a callback then pending comes at once, so no case waits on a clock.
#include "services/library_folder/folder_watch.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "line_process.h"
#include "temp_folder.h"

namespace lirva::services {
namespace {

using namespace std::chrono_literals;
using platform::FolderEvent;
using platform::FolderEventKind;
using std::filesystem::path;
using testing::TempFolder;

constexpr auto kNeverQuiet = std::chrono::hours(1);
constexpr auto kPatience = std::chrono::seconds(20);

// Callbacks as the windows received them.
class Pages {
  public:
    PageEvaluator window(const std::string& label) {
        return [this, label](std::string_view script) {
            std::lock_guard lock(mutex_);
            EXPECT_EQ(script, "window.__lirvaFolderChanged && window.__lirvaFolderChanged()");
            ++calls_[label];
            changed_.notify_all();
        };
    }
    int calls(const std::string& label) {
        std::lock_guard lock(mutex_);
        return calls_[label];
    }
    bool wait_for_call(const std::string& label) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return calls_[label] > 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, int> calls_;
};

int signals_sent(SignalReceiver& receiver) {
    int count = 0;
    while (receiver.receive_for(0ms) == SignalReceiver::Outcome::signal) ++count;
    return count;
}

struct FilterCase {
    const char* what;
    std::vector<path> paths;
    int signals;
};

TEST(WatchEventFilter, SignalsOnceForAnEventWhoseFirstQualifyingPathIsABook) {
    const std::vector<FilterCase> cases = {
        {"a book", {"/lib/a.epub"}, 1},
        {"a book in capitals, deep down", {"/lib/x/y/z/A.EPUB"}, 1},
        {"inside a dot folder", {"/lib/.caltrash/a.epub"}, 0},
        {"inside __MACOSX", {"/lib/__MACOSX/a.epub"}, 0},
        {"inside __macosx, which is another name", {"/lib/__macosx/a.epub"}, 1},
        {"a dot file", {"/lib/._a.epub"}, 0},
        {"a cover image", {"/lib/cover.jpg"}, 0},
        {"a metadata file", {"/lib/metadata.opf"}, 0},
        {"a folder only", {"/lib/Shelf"}, 0},
        {"a root inside a dot folder", {"/home/u/.books/lib/a.epub"}, 0},
        {"two books in one event", {"/lib/a.epub", "/lib/b.pdf"}, 1},
        {"a book renamed out of a dot folder", {"/lib/.part/a.epub", "/lib/a.epub"}, 1},
        {"a book renamed into a dot folder", {"/lib/a.epub", "/lib/.trash/a.epub"}, 1},
        {"a sidecar renamed to a book", {"/lib/a.tmp", "/lib/a.epub"}, 1},
        {"no path", {}, 0},
    };
    for (const auto& c : cases) {
        auto [sender, receiver] = signal_channel();
        WatchRoot root(path("/lib"));
        watch_event_filter(FolderEvent{FolderEventKind::created, c.paths}, sender, root);
        EXPECT_EQ(signals_sent(receiver), c.signals) << c.what;
        EXPECT_TRUE(**root.lock()) << c.what;
    }
}

TEST(WatchEventFilter, AnErrorForgetsTheRootAndSignalsNothing) {
    auto [sender, receiver] = signal_channel();
    WatchRoot root(path("/lib"));
    watch_event_filter(tl::unexpected(base::Error{"lost", 0}), sender, root);
    EXPECT_FALSE(**root.lock());
    EXPECT_EQ(signals_sent(receiver), 0);
}

TEST(WatchDebounce, QueuedSignalsGiveOneCallbackAndAClosedChannelEndsTheQuietPeriodAtOnce) {
    Pages pages;
    auto [sender, receiver] = signal_channel();
    for (int i = 0; i < 10; ++i) sender.send();
    { auto closing = std::move(sender); }
    watch_debounce(receiver, pages.window("main"), kNeverQuiet);  // returns: the channel is closed
    EXPECT_EQ(pages.calls("main"), 1);
}

TEST(WatchDebounce, AClosedChannelWithNothingPendingCallsNothing) {
    Pages pages;
    auto [sender, receiver] = signal_channel();
    { auto closing = std::move(sender); }
    watch_debounce(receiver, pages.window("main"), kNeverQuiet);
    EXPECT_EQ(pages.calls("main"), 0);
}

TEST(WatchDebounce, SignalsQueuedDuringACallbackStartTheNextCycle) {
    auto [sender, receiver] = signal_channel();
    auto held = std::make_unique<SignalSender>(std::move(sender));
    int calls = 0;
    held->send();
    // The first callback sends once more and closes; the thread must call again, then end.
    watch_debounce(
        receiver,
        [&](std::string_view) {
            if (++calls == 1) {
                held->send();
                held.reset();
            }
        },
        50ms);
    EXPECT_EQ(calls, 2);
}

// In real time: a signal every 500 ms for three seconds, against the real quiet period.
TEST(WatchDebounce, TheQuietPeriodCountsAfreshFromEachSignal) {
    Pages pages;
    auto [sender, receiver] = signal_channel();
    std::thread notifier(
        [&, receiver]() mutable { watch_debounce(receiver, pages.window("main"), kQuietPeriod); });
    for (int i = 0; i < 6; ++i) {
        sender.send();
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_TRUE(pages.wait_for_call("main"));
    { auto closing = std::move(sender); }
    notifier.join();
    EXPECT_EQ(pages.calls("main"), 1);
}

class FolderWatchTest : public ::testing::Test {
  protected:
    void watch(const path& folder, const std::string& window, std::chrono::milliseconds quiet = kNeverQuiet) {
        folder_watch(folder, pages.window(window), watcher, watch_root, quiet);
    }
    void unwatch() { folder_unwatch(watcher, watch_root); }
    std::optional<path> watched_root() { return **watch_root.lock(); }
    void sh(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
    std::string quoted(const path& p) { return "'" + p.native() + "'"; }

    TempFolder tree;
    path root = tree.folder("library");
    Pages pages;
    WatcherSlot watcher;
    WatchRoot watch_root;
};

TEST_F(FolderWatchTest, ABurstOfBooksGivesOneCallbackAfterTheRealQuietPeriod) {
    watch(root, "main", kQuietPeriod);
    for (int i = 0; i < 20; ++i) {
        tree.write("library/shelf/book" + std::to_string(i) + ".epub");
        tree.write("library/shelf/book" + std::to_string(i) + ".opf");
    }
    EXPECT_TRUE(pages.wait_for_call("main"));
    unwatch();
    EXPECT_EQ(pages.calls("main"), 1);
}

TEST_F(FolderWatchTest, FoldersCopiedOrMadeInOneCommandCallThePage) {
    for (int i = 0; i < 100; ++i) tree.write("outside/series/book" + std::to_string(i) + ".epub");
    for (const std::string& command :
         {"cp -r " + quoted(tree.path() / "outside/series") + " " + quoted(root / "series"),
          "mkdir -p " + quoted(root / "a/b/c") + " && touch " + quoted(root / "a/b/c/x.epub")}) {
        watch(root, command);
        sh(command);
        unwatch();
        EXPECT_EQ(pages.calls(command), 1) << command;
    }
}

TEST_F(FolderWatchTest, HiddenFoldersDotFilesOtherFilesAndFolderOnlyChangesCallNothing) {
    tree.write("library/Shelf/kept.epub");
    watch(root, "main");
    tree.write("library/.caltrash/a.epub");
    tree.write("library/__MACOSX/a.epub");
    tree.write("library/._a.epub");
    tree.write("library/cover.jpg");
    tree.write("library/metadata.opf");
    sh("mv " + quoted(root / "Shelf") + " " + quoted(root / "Renamed"));
    sh("mv " + quoted(root / "Renamed") + " " + quoted(tree.path() / "away"));
    unwatch();
    EXPECT_EQ(pages.calls("main"), 0);
}

TEST_F(FolderWatchTest, ARootInsideADotFolderNeverCalls) {
    path hidden = tree.folder(".hidden/library");
    watch(hidden, "main");
    tree.write(".hidden/library/a.epub");
    unwatch();
    EXPECT_EQ(pages.calls("main"), 0);
}

TEST_F(FolderWatchTest, TheSameFolderInAnotherFormKeepsTheFirstWatchAndItsWindow) {
    std::filesystem::create_directory_symlink(root, tree.path() / "link");
    watch(root, "first");
    watch(tree.path() / "link/.", "second");
    watch(root.native() + "/", "third");
    tree.write("library/a.epub");
    unwatch();
    EXPECT_EQ(pages.calls("first"), 1);
    EXPECT_EQ(pages.calls("second") + pages.calls("third"), 0);
}

TEST_F(FolderWatchTest, AMissingFolderOrAFileLeavesTheRunningWatch) {
    watch(root, "first");
    watch(tree.path() / "missing", "second");
    watch(tree.write("library/note.epub"), "second");
    EXPECT_EQ(watched_root(), root);
    tree.write("library/a.epub");
    unwatch();
    EXPECT_EQ(pages.calls("first"), 1);
    EXPECT_EQ(pages.calls("second"), 0);
}

TEST_F(FolderWatchTest, AnotherFolderReplacesTheWatch) {
    path other = tree.folder("other");
    watch(root, "first");
    watch(other, "second");
    EXPECT_EQ(watched_root(), other);
    tree.write("library/old.epub");
    unwatch();
    EXPECT_EQ(pages.calls("first") + pages.calls("second"), 0);
    watch(root, "first");
    watch(other, "second");
    tree.write("other/new.epub");
    unwatch();
    EXPECT_EQ(pages.calls("second"), 1);
}

TEST_F(FolderWatchTest, UnwatchGivesAPendingCallbackAtOnceAndNothingAfter) {
    unwatch();  // with no watch
    watch(root, "main");
    tree.write("library/a.epub");
    unwatch();
    EXPECT_EQ(pages.calls("main"), 1);
    EXPECT_FALSE(watched_root());
    tree.write("library/b.epub");
    EXPECT_EQ(pages.calls("main"), 1);
}

TEST_F(FolderWatchTest, AfterTheWatchReportsAnErrorTheSameFolderGetsANewWatch) {
    watch(root, "first");
    std::filesystem::remove_all(root);
    for (auto deadline = std::chrono::steady_clock::now() + kPatience;
         watched_root() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(watched_root());
    tree.folder("library");
    watch(root, "second");
    EXPECT_EQ(watched_root(), root);
    tree.write("library/a.epub");
    unwatch();
    EXPECT_EQ(pages.calls("second"), 1);
}

// Records the warnings of the one log target the watch writes to.
class Warnings {
  public:
    Warnings() {
        base::set_log_destination([this](const base::LogRecord& record) {
            EXPECT_EQ(record.target, "app_lib");
            messages.emplace_back(record.message);
        });
    }
    ~Warnings() { base::set_log_destination(nullptr); }
    std::vector<std::string> messages;
};

TEST_F(FolderWatchTest, AWatcherThatCannotBeMadeIsAWarningAndTheRunningWatchStays) {
    Warnings warnings;
    watch(root, "first");
    rlimit saved;
    ::getrlimit(RLIMIT_NOFILE, &saved);
    // No descriptor left for the new watcher.
    rlimit none = saved;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_NOFILE, &none);
    watch(tree.folder("other"), "second");
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(warnings.messages,
              std::vector<std::string>{"folder watch init failed: Too many open files (os error 24)"});
    EXPECT_EQ(watched_root(), root);
}

// The watch in a process of its own, paused while more changes arrive than the system queues.
TEST(FolderWatchOverflow, AnOverflowForgetsTheRootAndTheNextWatchOfTheSameFolderIsANewOne) {
    TempFolder tree;
    path root = tree.folder("library");
    testing::LineProcess probe({WATCH_PROBE, root.native(), "100"});
    ASSERT_TRUE(probe.wait_for_line("ready"));
    probe.pause();
    testing::overflow_change_queue(root);
    probe.resume();
    std::optional<std::string> answer;
    for (auto deadline = std::chrono::steady_clock::now() + kPatience;
         std::chrono::steady_clock::now() < deadline;) {
        probe.send_line("root");
        if ((answer = probe.wait_for_line("root ")) != "root " + root.native()) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(answer, "root none");
    probe.send_line("watch");
    ASSERT_TRUE(probe.wait_for_line("watched"));
    probe.send_line("root");
    EXPECT_EQ(probe.wait_for_line("root "), "root " + root.native());
    tree.write("library/a.epub");
    EXPECT_TRUE(probe.wait_for_line("callback"));
}

TEST(FolderWatchStart, AFolderThatCannotBeWatchedFailsWithTheWatchWarningText) {
    TempFolder tree;
    WatchRoot watch_root;
    auto watch = FolderWatch::start(
        tree.path() / "missing", [](std::string_view) {}, watch_root);
    ASSERT_FALSE(watch);
    EXPECT_EQ(watch.error().message, "folder watch failed: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace lirva::services
