#include <errno.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/panic.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "platform/descriptor_linux.h"
#include "platform/directory_entries.h"
#include "platform/event_poller.h"
#include "platform/folder_watch_delivery.h"
#include "platform/folder_watcher.h"
#include "platform/watched_folders_linux.h"

namespace lirva::platform {
namespace {

constexpr std::uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                      IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                      IN_DONT_FOLLOW | IN_EXCL_UNLINK;
constexpr std::uint64_t kNotifyKey = 0, kStopKey = 1;
// The second half of a rename is queued right after the first; a reader that woke between the two
// gives it this long before taking the first half for a move out of the tree.
constexpr int kRenamePairingMs = 20;
constexpr std::size_t kReadBuffer = 64 * 1024;

using Path = std::filesystem::path;

base::Error watcher_error(const char* text) { return base::Error{text, 0}; }

std::int64_t nanoseconds_of(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Whether a folder changed from `since` on: a book made in it before its watch stood shows only so.
// The change time, unlike the modification time, cannot be set back by a program.
bool changed_since(const std::string& folder, ChangeClockMoment since) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) != 0 || nanoseconds_of(status.st_ctim) >= since.nanoseconds;
}

// What a walk reports of what it finds.
struct Reporting {
    // A folder copied or moved in: all it holds is new.
    bool everything;
    // Otherwise only the entries of folders changed since the watch was asked for.
    ChangeClockMoment since;
};

// The first half of a rename, held until its second half shows whether the item stayed in the tree.
struct MoveOut {
    std::uint32_t cookie;
    std::string path;
    bool is_folder;
};

}  // namespace

// Folder change times come from the system's coarse clock, or from a finer one a little ahead of it:
// every change made after this reading carries this time or a later one.
ChangeClockMoment change_clock_now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return ChangeClockMoment{nanoseconds_of(now)};
}

struct FolderWatcher::State {
    base::UniqueFd inotify;
    EventPoller poller;
    WakeSignal stop;
    FolderWatchDelivery delivery;
    WatchedFolders folders;
    int root_watch = -1;
    std::optional<MoveOut> pending_move;
    std::atomic<bool> stopping{false};
    std::thread reader;

    // The reader ends first; the delivery, destroyed after it, then hands over what is left.
    ~State() {
        stopping = true;
        if (!reader.joinable()) return;
        stop.raise();
        reader.join();
    }

    void report(FolderEventKind kind, std::vector<Path> paths) {
        delivery.push(FolderEvent{kind, std::move(paths)});
    }
    void report_error(base::Error error) { delivery.push(tl::unexpected(std::move(error))); }

    // Watches the folder before listing it, so that nothing created meanwhile is missed, and queues the
    // folders found below it. Answers the watch, or the system's error number negated.
    int watch_and_list(const std::string& folder, const Reporting& reporting,
                       std::vector<std::string>& to_visit) {
        int watch = ::inotify_add_watch(inotify.get(), folder.c_str(), kFolderMask);
        if (watch < 0) return -errno;
        folders.add(watch, folder);
        list_folder(folder, reporting.everything || changed_since(folder, reporting.since), to_visit);
        return watch;
    }

    // Folders that vanish are left out, and those that cannot be read wait until their attributes
    // change; only the system's limits fail the walk. Only the first walk answers to a stop: the walks
    // of folders that arrive later belong to the watch, which outlives whoever set it up.
    base::Result<void> add_trees(std::vector<std::string> to_visit, const Reporting& reporting,
                                 const std::stop_token& stop = {}) {
        while (!to_visit.empty()) {
            if (stopping || stop.stop_requested()) return base::fail("the watch was called off");
            std::string current = std::move(to_visit.back());
            to_visit.pop_back();
            int watch = watch_and_list(current, reporting, to_visit);
            if (watch == -EACCES) folders.refuse(std::move(current));
            if (watch == -ENOSPC || watch == -ENOMEM) return base::system_failure(-watch);
        }
        return {};
    }

    // One readdir pass; the entry's type comes from the record, so files cost no call of their own.
    void list_folder(const std::string& folder, bool report_found, std::vector<std::string>& to_visit) {
        auto entries = DirectoryEntries::open(folder);
        if (!entries) return;
        while (auto entry = entries->next()) {
            std::string path = join_path(folder, entry->name);
            if (report_found) report(FolderEventKind::created, {Path(path)});
            if (entry->is_folder) to_visit.push_back(std::move(path));
        }
    }

    // Walked once per read of the queue, however often each arrived meanwhile: a folder moved out and
    // back in a thousand times is listed once, not a thousand times.
    void walk_arrivals() {
        auto arrived = folders.take_arrivals();
        if (arrived.empty()) return;
        const std::vector<std::string> to_visit(arrived.begin(), arrived.end());
        if (auto added = add_trees(to_visit, Reporting{true, {}}); !added && !stopping)
            report_error(added.error());
    }

    // A folder that left the tree keeps its watches in the system, which would report its changes
    // under paths it no longer has.
    void drop_tree(const std::string& folder) {
        for (int watch : folders.drop(folder)) ::inotify_rm_watch(inotify.get(), watch);
    }

    void settle_move_out() {
        if (!pending_move) return;
        MoveOut move = std::move(*pending_move);
        pending_move.reset();
        if (move.is_folder) drop_tree(move.path);
        report(FolderEventKind::removed, {Path(std::move(move.path))});
    }

    void on_self_event(const inotify_event& event) {
        if (event.wd != root_watch) return;  // below the root, the parent's event tells the change
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
            report_error(watcher_error("the watched folder was removed or moved away"));
    }

    // The second half of a rename follows its first at once, so any other event settles a pending
    // move-out, before its path is resolved: a folder that left must not report under its old path.
    void on_event(const inotify_event& event) {
        const bool completes_move =
            pending_move && (event.mask & IN_MOVED_TO) && event.cookie == pending_move->cookie;
        if (!completes_move) settle_move_out();
        if (event.mask & IN_Q_OVERFLOW)
            return report_error(watcher_error("the system's change queue overflowed; changes were lost"));
        if (event.mask & IN_IGNORED) return folders.forget(event.wd);
        const std::string* folder = folders.find(event.wd);
        if (!folder) return;  // a watch already dropped
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) return on_self_event(event);
        if (event.len == 0) return;
        std::string path = join_path(*folder, event.name);
        const bool is_folder = event.mask & IN_ISDIR;
        if (completes_move) {
            MoveOut move = std::move(*pending_move);
            pending_move.reset();
            if (is_folder) folders.rename(move.path, path);
            return report(FolderEventKind::renamed, {Path(std::move(move.path)), Path(std::move(path))});
        }
        if (event.mask & IN_MOVED_FROM) {
            pending_move = MoveOut{event.cookie, std::move(path), is_folder};
        } else if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            report(FolderEventKind::created, {Path(path)});
            if (is_folder) folders.arrive(std::move(path));
        } else if (event.mask & IN_DELETE) {
            report(FolderEventKind::removed, {Path(std::move(path))});
        } else {
            // A folder made readable can be watched now, with the books it already holds.
            if ((event.mask & IN_ATTRIB) && is_folder) folders.retry_refused(path);
            report(FolderEventKind::modified, {Path(std::move(path))});
        }
    }

    // Reads until the queue is empty.
    base::Result<void> read_events() {
        alignas(inotify_event) char buffer[kReadBuffer];
        for (;;) {
            ssize_t got = ::read(inotify.get(), buffer, sizeof buffer);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) return {};
            if (got < 0) return base::system_failure(errno);
            for (ssize_t offset = 0; offset < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                on_event(*event);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            walk_arrivals();
        }
    }

    void read_until_stopped() {
        for (;;) {
            auto ready = poller.wait(pending_move ? kRenamePairingMs : -1);
            if (ready.empty()) {
                settle_move_out();
                continue;
            }
            const bool stopping_now = std::find(ready.begin(), ready.end(), kStopKey) != ready.end();
            if (auto read = read_events(); !read) return report_error(read.error());
            if (stopping_now) return settle_move_out();
        }
    }
};

base::Result<FolderWatcher> FolderWatcher::create(FolderWatchHandler handler) {
    base::UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify) return base::system_failure(errno);
    auto poller = EventPoller::create();
    if (!poller) return tl::unexpected(poller.error());
    auto stop = WakeSignal::create();
    if (!stop) return tl::unexpected(stop.error());
    const auto inotify_handle = static_cast<base::NativeHandle>(inotify.get());
    if (auto added = watch_descriptor(*poller, inotify_handle, kNotifyKey); !added)
        return tl::unexpected(added.error());
    if (auto added = poller->add(*stop, kStopKey); !added) return tl::unexpected(added.error());
    return FolderWatcher(std::unique_ptr<State>(new State{std::move(inotify),
                                                          std::move(*poller),
                                                          std::move(*stop),
                                                          FolderWatchDelivery(std::move(handler)),
                                                          {},
                                                          -1,
                                                          {},
                                                          {},
                                                          {}}));
}

base::Result<void> FolderWatcher::watch(const std::filesystem::path& root, ChangeClockMoment since,
                                        std::stop_token stop) {
    State& s = *state_;
    if (s.reader.joinable()) return base::fail("this watcher already watches a folder");
    try {
        // Before the walk, which may report what changed while it ran.
        s.delivery.start();
    } catch (const std::system_error& e) {
        return base::fail(e.what(), e.code().value());
    }
    const Reporting changed_during_walk{false, since};
    std::vector<std::string> below;
    s.root_watch = s.watch_and_list(root.native(), changed_during_walk, below);
    if (s.root_watch < 0) return base::system_failure(-s.root_watch);
    if (auto added = s.add_trees(std::move(below), changed_during_walk, stop); !added) return added;
    try {
        s.reader = std::thread([&s] { base::catch_panic([&s] { s.read_until_stopped(); }); });
    } catch (const std::system_error& e) {
        return base::fail(e.what(), e.code().value());
    }
    return {};
}

FolderWatcher::FolderWatcher(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderWatcher::FolderWatcher(FolderWatcher&&) noexcept = default;
FolderWatcher& FolderWatcher::operator=(FolderWatcher&&) noexcept = default;
FolderWatcher::~FolderWatcher() = default;

}  // namespace lirva::platform
