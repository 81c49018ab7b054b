// The recursive watcher against real files and real shell commands.
#include "platform/folder_watcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "line_process.h"
#include "temp_folder.h"

namespace lirva::platform {
namespace {

using std::filesystem::path;
using testing::TempFolder;

// Each wait in Recorder gives up after this long; a wait whose condition is met returns at once.
constexpr auto kPatience = std::chrono::seconds(20);

// One handler call, copied: error_text is filled only when error is true, and kind and paths only
// when it is false.
struct Delivery {
    bool error;
    std::string error_text;
    FolderEventKind kind;
    std::vector<std::string> paths;
};

// Collects deliveries; tests wait for what they expect with a generous limit.
class Recorder {
  public:
    // The returned handler captures this object and a shared_ptr, while the Recorder keeps only a
    // weak_ptr to it, so the weak_ptr expires once every copy of the handler is gone. The Recorder
    // must outlive any watcher holding the handler, and each call replaces held_.
    FolderWatchHandler handler() {
        auto held = std::make_shared<int>(0);
        held_ = held;
        return [this, held](base::Result<FolderEvent> delivery) {
            // Deliveries arrive while the test thread reads deliveries_ or waits on changed_, so
            // each one takes mutex_.
            std::lock_guard lock(mutex_);
            if (delivery) {
                Delivery d{false, {}, delivery->kind, {}};
                // Paths are kept as native strings so they compare directly with path::native().
                for (const auto& p : delivery->paths) d.paths.push_back(p.native());
                deliveries_.push_back(std::move(d));
            } else {
                deliveries_.push_back(Delivery{true, delivery.error().message, {}, {}});
            }
            // Notifying after the push lets any waiter recheck its condition with the new delivery
            // in place.
            changed_.notify_all();
        };
    }

    // True once every path of `wanted` has been named by some event.
    bool wait_for_paths(const std::vector<std::string>& wanted) {
        // Returns false if some wanted path is still unnamed after kPatience.
        return wait([&] {
            for (const auto& p : wanted)
                if (!named(p)) return false;
            return true;
        });
    }

    bool wait_for_error() {
        return wait([&] {
            for (const auto& d : deliveries_)
                if (d.error) return true;
            return false;
        });
    }

    std::vector<Delivery> deliveries() {
        std::lock_guard lock(mutex_);
        return deliveries_;
    }

    // Expires once the watcher has let go of every copy of the handler.
    std::weak_ptr<int> handler_held() const { return held_; }

  private:
    template <class Pred>
    bool wait(Pred pred) {
        std::unique_lock lock(mutex_);
        // wait_for with a predicate rechecks it under the lock after each wake-up, and at the
        // deadline it returns the predicate's last value.
        return changed_.wait_for(lock, kPatience, pred);
    }

    // Called only from inside a wait predicate, where mutex_ is already held.
    bool named(const std::string& p) const {
        for (const auto& d : deliveries_)
            for (const auto& q : d.paths)
                if (q == p) return true;
        return false;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivery> deliveries_;
    std::weak_ptr<int> held_;
};

void sh(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Single quotes keep spaces in the temp paths from splitting shell words.
std::string quoted(const path& p) { return "'" + p.native() + "'"; }

class FolderWatcherTest : public ::testing::Test {
  protected:
    // The root folder exists before the watch starts, and the handler is made before the watcher
    // that keeps it.
    void SetUp() override {
        root = tree.folder("library");
        auto created = FolderWatcher::create(recorder.handler());
        ASSERT_TRUE(created) << created.error().message;
        watcher.emplace(std::move(*created));
        auto watching = watcher->watch(root);
        ASSERT_TRUE(watching) << watching.error().message;
    }

    // Members are destroyed in reverse order, so the watcher goes before the Recorder whose this
    // its handler captured, and both go before the folder.
    TempFolder tree;
    path root;
    Recorder recorder;
    // Kept in an optional so a test can drop the watcher midway with reset().
    std::optional<FolderWatcher> watcher;
};

TEST_F(FolderWatcherTest, FoldersThatArriveFullHaveEveryFileReported) {
    // Made outside the tree, then brought in whole: by cp -r, by mv, and by one mkdir -p and touch.
    for (int i = 0; i < 30; ++i) tree.write("outside/copy/a/b/book" + std::to_string(i) + ".epub");
    for (int i = 0; i < 30; ++i) tree.write("outside/move/c/d/book" + std::to_string(i) + ".epub");
    // Three ways a folder arrives already full: copied in, moved in, and made several levels deep
    // by one mkdir -p before a file appears.
    sh("cp -r " + quoted(tree.path() / "outside/copy") + " " + quoted(root / "copied"));
    sh("mv " + quoted(tree.path() / "outside/move") + " " + quoted(root / "moved"));
    sh("mkdir -p " + quoted(root / "x/y/z") + " && touch " + quoted(root / "x/y/z/deep.epub"));
    // Every file inside the arrived folders is wanted, not just the folders' own names, so the
    // watcher has to report what a new folder already holds.
    std::vector<std::string> wanted{(root / "x/y/z/deep.epub").native()};
    for (int i = 0; i < 30; ++i) {
        wanted.push_back((root / "copied/a/b/book").native() + std::to_string(i) + ".epub");
        wanted.push_back((root / "moved/c/d/book").native() + std::to_string(i) + ".epub");
    }
    EXPECT_TRUE(recorder.wait_for_paths(wanted));
}

TEST_F(FolderWatcherTest, RenamesCarryBothPathsAndFoldersKeepBeingWatchedUnderTheirNewName) {
    sh("mkdir -p " + quoted(root / "old") + " && touch " + quoted(root / "old/a.epub"));
    // Waiting until a.epub is reported ensures old is being watched before it is renamed.
    ASSERT_TRUE(recorder.wait_for_paths({(root / "old/a.epub").native()}));
    sh("mv " + quoted(root / "old/a.epub") + " " + quoted(root / "old/b.epub"));
    sh("mv " + quoted(root / "old") + " " + quoted(root / "new"));
    // A file made after the folder's rename must still be reported, under the new name.
    sh("touch " + quoted(root / "new/c.epub"));
    ASSERT_TRUE(recorder.wait_for_paths({(root / "new/c.epub").native()}));
    bool file_renamed = false, folder_renamed = false;
    for (const auto& d : recorder.deliveries()) {
        if (d.error || d.kind != FolderEventKind::renamed) continue;
        // A rename carries its two paths in the order old, then new.
        file_renamed |= d.paths == std::vector<std::string>{(root / "old/a.epub").native(),
                                                            (root / "old/b.epub").native()};
        folder_renamed |=
            d.paths == std::vector<std::string>{(root / "old").native(), (root / "new").native()};
    }
    EXPECT_TRUE(file_renamed);
    EXPECT_TRUE(folder_renamed);
}

TEST_F(FolderWatcherTest, AFolderMovedOutIsNoLongerReported) {
    sh("mkdir -p " + quoted(root / "leaving/inner"));
    ASSERT_TRUE(recorder.wait_for_paths({(root / "leaving/inner").native()}));
    sh("mv " + quoted(root / "leaving") + " " + quoted(tree.path() / "gone"));
    // These files are made in the moved-out folder and its subfolder, and neither may be reported.
    sh("touch " + quoted(tree.path() / "gone/inner/after.epub") + " " +
       quoted(tree.path() / "gone/after.epub"));
    // The marker is made after the moves and touches, so once it is seen the earlier changes have
    // had their chance to be reported.
    sh("touch " + quoted(root / "marker.epub"));
    ASSERT_TRUE(recorder.wait_for_paths({(root / "marker.epub").native()}));
    for (const auto& d : recorder.deliveries())
        for (const auto& p : d.paths) EXPECT_EQ(p.find("after.epub"), std::string::npos) << p;
    bool removed = false;
    for (const auto& d : recorder.deliveries())
        removed |= !d.error && d.kind == FolderEventKind::removed &&
                   d.paths == std::vector<std::string>{(root / "leaving").native()};
    EXPECT_TRUE(removed);
}

TEST_F(FolderWatcherTest, TheRootRemovedIsAnError) {
    // The root itself goes, so the handler must receive an error rather than an event.
    std::filesystem::remove_all(root);
    EXPECT_TRUE(recorder.wait_for_error());
}

TEST_F(FolderWatcherTest, DroppingTheWatcherDeliversQueuedChangesThenReleasesTheHandler) {
    // The weak_ptr is taken while the watcher still holds the handler.
    auto held = recorder.handler_held();
    tree.write("library/last.epub");
    // The watcher is dropped right after the write, with no wait for the event.
    watcher.reset();
    // The handler must already be released when reset returns, and the write's event must have
    // been delivered before that.
    EXPECT_TRUE(held.expired());
    bool seen = false;
    for (const auto& d : recorder.deliveries())
        for (const auto& p : d.paths) seen |= p == (root / "last.epub").native();
    EXPECT_TRUE(seen);
}

TEST(FolderWatcherStart, AMissingRootFailsToWatch) {
    TempFolder tree;
    auto watcher = FolderWatcher::create([](base::Result<FolderEvent>) {});
    ASSERT_TRUE(watcher);
    auto watching = watcher->watch(tree.path() / "missing");
    ASSERT_FALSE(watching);
    EXPECT_EQ(watching.error().message, "No such file or directory (os error 2)");
}

// Books made from another thread while watch() walks a tree of 10,000 folders, in folders it has
// watched already and in folders it has not reached yet: every one is reported.
TEST(FolderWatcherSetUp, BooksMadeWhileTheTreeIsWalkedAreReported) {
    const TempFolder tree = TempFolder::in_memory();
    const path root = tree.folder("library");
    constexpr int kFolders = 10'000;
    std::vector<path> folders;
    for (int i = 0; i < kFolders; ++i) {
        // i / 100 and i % 100 give 100 authors with 100 titles each, 10'000 folders in all.
        folders.push_back(root / ("Author " + std::to_string(i / 100)) /
                          ("Title " + std::to_string(i % 100)));
        std::filesystem::create_directories(folders.back());
    }
    Recorder recorder;
    auto watcher = FolderWatcher::create(recorder.handler());
    ASSERT_TRUE(watcher);
    std::atomic<bool> walked = false;
    std::vector<std::string> made;
    // Taken before the writer starts, so this time precedes every book made.
    const auto asked = change_clock_now();
    std::thread writer([&] {
        for (int i = 0; !walked; ++i) {
            // 7919 is divisible by neither 2 nor 5, so (i * 7919) % 10000 reaches every folder
            // once in the first 10'000 books, jumping about the tree: i = 1 gives 7919 and i = 2
            // gives 5838.
            const path book = folders[(i * 7919) % kFolders] / ("made " + std::to_string(i) + ".epub");
            std::ofstream(book).put('x');
            // made is written only by the writer and read only after join, so it needs no lock.
            made.push_back(book.native());
            // Well inside what the system queues for the reader, which starts once the walk is done.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The walk runs on this thread while the writer keeps making books.
    auto watching = watcher->watch(root, asked);
    // Set only once watch has returned, so the writer stops after the walk ends.
    walked = true;
    writer.join();
    ASSERT_TRUE(watching) << watching.error().message;
    ASSERT_GT(made.size(), 1u);  // the walk outlasted the writer's first books
    EXPECT_TRUE(recorder.wait_for_paths(made)) << made.size() << " books made";
}

// The stop handed to watch() answers for its walk only: requested before, it fails the watch; requested
// once the watch stands, folders that arrive later are still walked, their books reported, and every
// folder stays watched.
TEST(FolderWatcherSetUp, TheStopHandedToWatchCutsShortOnlyItsOwnWalk) {
    TempFolder tree;
    const path root = tree.folder("library");
    tree.folder("library/Earlier");
    std::stop_source stopped;
    // The stop is requested before watch is even called.
    stopped.request_stop();
    auto refused = FolderWatcher::create([](base::Result<FolderEvent>) {});
    ASSERT_TRUE(refused);
    const auto refusal = refused->watch(root, change_clock_now(), stopped.get_token());
    ASSERT_FALSE(refusal);
    // A stop requested beforehand ends the watch with this message.
    EXPECT_EQ(refusal.error().message, "the watch was called off");

    Recorder recorder;
    std::stop_source set_up;
    auto watcher = FolderWatcher::create(recorder.handler());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(watcher->watch(root, change_clock_now(), set_up.get_token()));
    // The stop is requested only after watch has returned.
    set_up.request_stop();
    const std::vector<std::string> folders = {"Earlier", "One", "Two", "Three"};
    // New folders are made one at a time, and each one's book must be reported before the next
    // folder is made.
    for (std::size_t i = 1; i < folders.size(); ++i)
        ASSERT_TRUE(recorder.wait_for_paths({tree.write("library/" + folders[i] + "/book.epub").native()}))
            << folders[i];
    std::vector<std::string> later;
    for (const auto& folder : folders)
        later.push_back(tree.write("library/" + folder + "/later.epub").native());
    EXPECT_TRUE(recorder.wait_for_paths(later));
    // The stop must not show up as an error delivery either.
    for (const auto& d : recorder.deliveries()) EXPECT_FALSE(d.error) << d.error_text;
}

// Run as a user the system holds to permissions, since the test may run as root, who is not.
std::vector<std::string> as_unprivileged_user(std::vector<std::string> command, const path& tree) {
    // A user other than root is already held to permissions, so the command runs unchanged.
    if (::geteuid() != 0) return command;
    // The tree goes to user and group 65534, the ids the command is then run as, and chmod 755 on
    // the tree's top lets that user reach into it.
    sh("chown -R 65534:65534 " + quoted(tree) + " && chmod 755 " + quoted(tree));
    // setpriv switches the user and group ids and clears the supplementary groups before running
    // the command.
    command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return command;
}

// True once an event line of the printer has named each path.
bool wait_for_events(testing::LineProcess& printer, std::set<std::string> wanted) {
    while (!wanted.empty()) {
        auto line = printer.wait_for_line("event\t");
        if (!line) return false;
        // Each event line crosses its path off the wanted set; erasing a path that is not wanted
        // changes nothing.
        wanted.erase(line->substr(std::string("event\t").size()));
    }
    return true;
}

TEST(FolderWatcherUnreadable, AFolderMadeReadableIsWatchedAndTheBooksItHoldsAreReported) {
    TempFolder tree;
    const path root = tree.folder("library");
    tree.write("library/Locked/held.epub");
    tree.write("library/Locked/Inner/deeper.epub");
    const auto command = as_unprivileged_user({WATCH_PRINTER, root.native()}, tree.path());
    // With the folder's permissions taken away, the unprivileged watcher cannot read it during its
    // set-up.
    sh("chmod 000 " + quoted(root / "Locked"));
    testing::LineProcess watcher(command);  // set up while the folder cannot be read
    ASSERT_TRUE(watcher.wait_for_line("ready"));
    // Once readable, the folder must be watched and the books it already holds reported, including
    // the one in the nested Inner folder.
    sh("chmod 755 " + quoted(root / "Locked"));
    EXPECT_TRUE(wait_for_events(
        watcher, {(root / "Locked/held.epub").native(), (root / "Locked/Inner/deeper.epub").native()}));
    // A later change in Inner must also be reported, which proves Inner is watched too.
    sh("touch " + quoted(root / "Locked/Inner/added.epub"));
    EXPECT_TRUE(wait_for_events(watcher, {(root / "Locked/Inner/added.epub").native()}));
}

TEST(FolderWatcherOverflow, AnOverflowOfTheSystemQueueIsAnError) {
    TempFolder tree;
    path root = tree.folder("library");
    testing::LineProcess watcher({WATCH_PRINTER, root.native()});
    ASSERT_TRUE(watcher.wait_for_line("ready"));
    watcher.pause();
    // While the printer is paused, overflow_change_queue makes changes under root; after resume
    // the watcher must print the overflow as an error line.
    testing::overflow_change_queue(root);
    watcher.resume();
    EXPECT_TRUE(watcher.wait_for_line("error\tthe system's change queue overflowed"));
}

}  // namespace
}  // namespace lirva::platform
