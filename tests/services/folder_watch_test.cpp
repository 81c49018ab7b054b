// The watched library folder: the event filter and debounce rules, and whole watches over real files.
// Most cases take the quiet period as one hour and end the watch to flush: ending it delivers every
// change made before, and a callback then pending comes at once, so no case waits on a clock.
#include "services/library_folder/folder_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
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
constexpr auto kShortQuiet = 250ms;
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
    bool wait_for_call(const std::string& label, int count = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return calls_[label] >= count; });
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
        std::atomic<bool> lost = false;
        watch_event_filter(FolderEvent{FolderEventKind::created, c.paths}, sender, root, lost);
        EXPECT_EQ(signals_sent(receiver), c.signals) << c.what;
        EXPECT_TRUE(**root.lock()) << c.what;
        EXPECT_FALSE(lost) << c.what;
    }
}

TEST(WatchEventFilter, AnErrorForgetsTheRootMarksTheWatchLostAndSignalsOnce) {
    auto [sender, receiver] = signal_channel();
    WatchRoot root(path("/lib"));
    std::atomic<bool> lost = false;
    watch_event_filter(tl::unexpected(base::Error{"lost", 0}), sender, root, lost);
    EXPECT_FALSE(**root.lock());
    EXPECT_TRUE(lost);
    EXPECT_EQ(signals_sent(receiver), 1);
}

TEST(SignalChannel, SignalsNotYetTakenCoalesceIntoOne) {
    auto [sender, receiver] = signal_channel();
    for (int i = 0; i < 1000; ++i) sender.send();
    EXPECT_EQ(signals_sent(receiver), 1);
    sender.send();
    EXPECT_EQ(signals_sent(receiver), 1);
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

// A request or a cancel calls off only a set-up still under way: one that has ended keeps its token
// unstopped, for whatever it built.
TEST(WatchSetUp, ARequestOrACancelStopsOnlyASetUpStillUnderWay) {
    const path watched = "/library", other = "/other";
    auto never = [] { return false; };
    auto always = [] { return true; };
    auto nothing = [](std::stop_token) {};
    WatchSetUp set_up;
    std::stop_token built;
    set_up.request(watched, never, [&](std::stop_token stop) { built = stop; });
    // Until the set-up has ended, a request for its root is dropped before it asks.
    bool asked = false;
    auto ask = [&] {
        asked = true;
        return true;
    };
    while (!asked) {
        set_up.request(watched, ask, nothing);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(built.stop_requested()) << "the watched root asked again";
    set_up.cancel();
    EXPECT_FALSE(built.stop_requested()) << "cancelled";

    std::atomic<bool> walking = false;
    std::stop_token walk;
    set_up.request(other, never, [&](std::stop_token stop) {
        walk = stop;
        walking = true;
        while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    });
    EXPECT_FALSE(built.stop_requested()) << "another root asked";
    while (!walking) std::this_thread::sleep_for(1ms);
    set_up.request(watched, always, nothing);
    EXPECT_TRUE(walk.stop_requested());
}

class FolderWatchTest : public ::testing::Test {
  protected:
    // The set-up runs on a thread of its own; a folder that can be watched is waited for. Files written
    // a few milliseconds before the request can carry change times after it and count as written
    // during the set-up, so the clock moves on first.
    void watch(const path& folder, const std::string& window, std::chrono::milliseconds quiet = kNeverQuiet) {
        for (auto start = platform::change_clock_now();
             platform::change_clock_now().nanoseconds == start.nanoseconds;)
            std::this_thread::sleep_for(100us);
        std::this_thread::sleep_for(10ms);
        request_watch(folder, window, quiet);
        if (!std::filesystem::is_directory(folder)) return;
        const path canonical = std::filesystem::canonical(folder);
        for (auto deadline = std::chrono::steady_clock::now() + kPatience;
             watched_root() != canonical && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(watched_root(), canonical);
    }
    void request_watch(const path& folder, const std::string& window, std::chrono::milliseconds quiet) {
        folder_watch(folder, pages.window(window), watcher, watch_root, set_up, quiet);
    }
    void unwatch() { folder_unwatch(watcher, watch_root, set_up); }
    std::optional<path> watched_root() { return **watch_root.lock(); }
    const FolderWatch* installed_watch() { return (*watcher.lock())->get(); }
    void sh(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
    std::string quoted(const path& p) { return "'" + p.native() + "'"; }

    TempFolder tree;
    path root = tree.folder("library");
    Pages pages;
    WatcherSlot watcher;
    WatchRoot watch_root;
    // Last, so that its thread ends before what it installs into goes.
    WatchSetUp set_up;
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
    watch(root, "pending");
    tree.write("library/a.epub");
    unwatch();  // the quiet period is an hour: only the unwatch can have brought the callback
    EXPECT_EQ(pages.calls("pending"), 1);

    watch(root, "main", kShortQuiet);
    tree.write("library/b.epub");
    unwatch();
    EXPECT_EQ(pages.calls("main"), 1);
    EXPECT_FALSE(watched_root());
    tree.write("library/c.epub");
    std::this_thread::sleep_for(4 * kShortQuiet);  // a callback for c.epub would have come by now
    EXPECT_EQ(pages.calls("main"), 1);
}

// The page asks for its folder again after every listing: the watch stays as it is, and folders made
// later join it, each book calling once.
TEST_F(FolderWatchTest, AskingAgainForTheWatchedFolderKeepsTheWatchAndFoldersMadeLaterJoinIt) {
    tree.folder("library/Earlier");
    watch(root, "main", kShortQuiet);
    const FolderWatch* installed = installed_watch();
    request_watch(root, "again", kShortQuiet);
    const std::vector<std::string> folders = {"Earlier", "One", "Two", "Three"};
    int calls = 0;
    auto called_by_the_same_watch = [&](const std::string& book) {
        tree.write("library/" + book);
        return pages.wait_for_call("main", ++calls) && watched_root() == root &&
               installed_watch() == installed;
    };
    for (std::size_t i = 1; i < folders.size(); ++i)
        ASSERT_TRUE(called_by_the_same_watch(folders[i] + "/book.epub")) << folders[i];
    for (const auto& folder : folders)
        ASSERT_TRUE(called_by_the_same_watch(folder + "/later.epub")) << folder;
    std::this_thread::sleep_for(4 * kShortQuiet);  // a second callback for the last book would have come
    EXPECT_EQ(pages.calls("main"), calls);
    EXPECT_EQ(pages.calls("again"), 0);
}

// The page answers each callback with a rescan that ends in folder_watch, which builds a fresh watch
// once an error has made the watch forget its root.
TEST_F(FolderWatchTest, ARootReplacedOrRemovedAndMadeAgainCallsOnceAndThePagesRescanWatchesItAgain) {
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"renamed over by a new folder",
         [&] {
             tree.write("library.new/new.epub");
             std::filesystem::rename(tree.path() / "library.new", root);
         }},
        {"removed while it held no book, and made again",
         [&] {
             std::filesystem::remove_all(root);
             tree.folder("library");
         }},
    };
    for (const auto& [what, act] : cases) {
        watch(root, what, kShortQuiet);
        act();
        ASSERT_TRUE(pages.wait_for_call(what)) << what;
        std::this_thread::sleep_for(4 * kShortQuiet);
        EXPECT_EQ(pages.calls(what), 1) << what;
        EXPECT_FALSE(watched_root()) << what;
        watch(root, what + ", rescanned", kShortQuiet);
        tree.write("library/added " + std::to_string(pages.calls(what + ", rescanned")) + ".epub");
        EXPECT_TRUE(pages.wait_for_call(what + ", rescanned")) << what;
        unwatch();
    }
}

// A library kept one folder per author and title: the walk takes a good part of a second here.
TEST_F(FolderWatchTest, SettingUpAWatchOfFortyThousandFoldersReturnsAtOnceAndReportsABookMadeMeanwhile) {
    const TempFolder memory = TempFolder::in_memory();
    const path library = memory.folder("library");
    for (int author = 0; author < 200; ++author) {
        const path folder = library / ("Author " + std::to_string(author));
        std::filesystem::create_directory(folder);
        for (int title = 0; title < 200; ++title)
            std::filesystem::create_directory(folder / ("Title " + std::to_string(title)));
    }
    request_watch(library, "main", kShortQuiet);
    EXPECT_FALSE(watched_root());       // the walk is under way on the set-up's own thread
    std::this_thread::sleep_for(20ms);  // the walk has begun
    for (int author = 0; author < 200; author += 40)
        memory.write("library/Author " + std::to_string(author) + "/Title 199/new.epub");
    ASSERT_FALSE(watched_root());  // still under way: the books came during the set-up
    EXPECT_TRUE(pages.wait_for_call("main"));

    // An unwatch calls off a set-up under way; the next request starts after it ended.
    request_watch(library, "called off", kShortQuiet);
    unwatch();
    path other = tree.folder("other");
    watch(other, "other");
    memory.write("library/Author 0/Title 0/late.epub");
    std::this_thread::sleep_for(4 * kShortQuiet);
    EXPECT_EQ(watched_root(), other);
    EXPECT_EQ(pages.calls("called off"), 0);
}

// Records the warnings of the one log target the watch writes to, from the set-up's thread.
class Warnings {
  public:
    Warnings() {
        base::set_log_destination([this](const base::LogRecord& record) {
            std::lock_guard lock(mutex_);
            EXPECT_EQ(record.target, "app_lib");
            messages_.emplace_back(record.message);
            changed_.notify_all();
        });
    }
    ~Warnings() { base::set_log_destination(nullptr); }
    std::vector<std::string> wait_for_one() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kPatience, [&] { return !messages_.empty(); });
        return messages_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> messages_;
};

TEST_F(FolderWatchTest, AWatcherThatCannotBeMadeIsAWarningAndTheRunningWatchStays) {
    Warnings warnings;
    watch(root, "first");
    rlimit saved;
    ::getrlimit(RLIMIT_NOFILE, &saved);
    // No descriptor left for the new watcher.
    rlimit none = saved;
    none.rlim_cur = 0;
    path other = tree.folder("other");
    ::setrlimit(RLIMIT_NOFILE, &none);
    request_watch(other, "second", kNeverQuiet);
    auto messages = warnings.wait_for_one();  // the set-up has ended
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(messages,
              std::vector<std::string>{"folder watch init failed: Too many open files (os error 24)"});
    EXPECT_EQ(watched_root(), root);
}

// The watch in a process of its own, paused while more changes arrive than the system queues. The
// overflow calls the page once; the page's rescan then watches afresh, also the folder made meanwhile.
TEST(FolderWatchOverflow, AnOverflowCallsOnceAndTheRescansWatchCoversFoldersMadeMeanwhile) {
    TempFolder tree;
    path root = tree.folder("library");
    testing::LineProcess probe({WATCH_PROBE, root.native(), "100"});
    ASSERT_TRUE(probe.wait_for_line("ready"));
    probe.pause();
    testing::overflow_change_queue(root);
    tree.folder("library/made meanwhile");
    probe.resume();
    ASSERT_TRUE(probe.wait_for_line("callback"));
    EXPECT_FALSE(probe.wait_for_line("callback", 1s));
    probe.send_line("root");
    ASSERT_EQ(probe.wait_for_line("root "), "root none");
    probe.send_line("watch");
    ASSERT_TRUE(probe.wait_for_line("watched"));
    probe.send_line("root");
    EXPECT_EQ(probe.wait_for_line("root "), "root " + root.native());
    tree.write("library/made meanwhile/a.epub");
    EXPECT_TRUE(probe.wait_for_line("callback"));
}

std::int64_t status_kib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":")) return std::stoll(line.substr(field.size() + 1));
    return -1;
}

// A folder of 20,000 books moved out of the watched folder and back in a thousand times, against a
// watch in a process of its own whose memory is read.
TEST(FolderWatchMoves, AFolderMovedOutAndBackInAThousandTimesHoldsLittleMemoryAndCallsOnce) {
    TempFolder tree;
    path root = tree.folder("library");
    path inside = tree.folder("library/Books"), outside = tree.path() / "Books";
    for (int i = 0; i < 20'000; ++i)
        base::UniqueFd(::open((inside / ("Book " + std::to_string(i) + ".epub")).c_str(),
                              O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    testing::LineProcess probe({WATCH_PROBE, root.native(), std::to_string(kQuietPeriod.count())});
    ASSERT_TRUE(probe.wait_for_line("ready"));
    const std::int64_t resident_before = status_kib(probe.pid(), "VmRSS");
    for (int i = 0; i < 1000; ++i) {
        std::filesystem::rename(inside, outside);
        std::filesystem::rename(outside, inside);
    }
    EXPECT_TRUE(probe.wait_for_line("callback", kQuietPeriod + 5s));
    EXPECT_FALSE(probe.wait_for_line("callback", 2 * kQuietPeriod));
    EXPECT_LT(status_kib(probe.pid(), "VmHWM") - resident_before, 64 * 1024);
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
