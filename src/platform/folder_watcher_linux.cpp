#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/panic.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "platform/descriptor_linux.h"
#include "platform/directory_entries.h"
#include "platform/event_poller.h"
#include "platform/folder_watch_delivery.h"
#include "platform/folder_watcher.h"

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

std::string join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.ends_with('/')) path += '/';
    return path.append(name);
}

bool is_inside(const std::string& path, const std::string& folder) {
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    return folder.ends_with('/') || path[folder.size()] == '/';
}

// The first half of a rename, held until its second half shows whether the item stayed in the tree.
struct MoveOut {
    std::uint32_t cookie;
    std::string path;
    bool is_folder;
};

}  // namespace

struct FolderWatcher::State {
    base::UniqueFd inotify;
    EventPoller poller;
    WakeSignal stop;
    FolderWatchDelivery delivery;
    std::unordered_map<int, std::string> folders;  // watch descriptor -> folder path
    int root_watch = -1;
    std::optional<MoveOut> pending_move;
    std::thread reader;

    // The reader ends first; the delivery, destroyed after it, then hands over what is left.
    ~State() {
        if (!reader.joinable()) return;
        stop.raise();
        reader.join();
    }

    void report(FolderEventKind kind, std::vector<Path> paths) {
        delivery.push(FolderEvent{kind, std::move(paths)});
    }
    void report_error(base::Error error) { delivery.push(tl::unexpected(std::move(error))); }

    // Watches folder and every folder below it, each before it is listed, so that nothing created in
    // the meantime is missed. With report_found what is found is reported as created: it arrived with
    // a folder copied or moved in. Folders that vanish or cannot be read are left out; only the
    // system's limits fail the walk.
    base::Result<void> add_tree(const std::string& folder, bool report_found) {
        std::vector<std::string> to_visit{folder};
        while (!to_visit.empty()) {
            std::string current = std::move(to_visit.back());
            to_visit.pop_back();
            int watch = ::inotify_add_watch(inotify.get(), current.c_str(), kFolderMask);
            if (watch >= 0) {
                folders[watch] = current;
                list_folder(current, report_found, to_visit);
            } else if (errno == ENOSPC || errno == ENOMEM) {
                return base::system_failure(errno);
            }
        }
        return {};
    }

    // One readdir pass; the entry's type comes from the record, so files cost no call of their own.
    void list_folder(const std::string& folder, bool report_found, std::vector<std::string>& to_visit) {
        auto entries = DirectoryEntries::open(folder);
        if (!entries) return;
        while (auto entry = entries->next()) {
            std::string path = join(folder, entry->name);
            if (report_found) report(FolderEventKind::created, {Path(path)});
            if (entry->is_folder) to_visit.push_back(std::move(path));
        }
    }

    void add_arrived_tree(const std::string& folder) {
        if (auto added = add_tree(folder, true); !added) report_error(added.error());
    }

    // A folder that left the tree keeps its watches in the system, which would report its changes
    // under paths it no longer has.
    void drop_tree(const std::string& folder) {
        for (auto it = folders.begin(); it != folders.end();) {
            if (it->second == folder || is_inside(it->second, folder)) {
                ::inotify_rm_watch(inotify.get(), it->first);
                it = folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    void rename_tree(const std::string& from, const std::string& to) {
        for (auto& [watch, path] : folders) {
            if (path == from)
                path = to;
            else if (is_inside(path, from))
                path = to + path.substr(from.size());
        }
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
        if (event.mask & IN_IGNORED) {
            folders.erase(event.wd);
            return;
        }
        auto folder = folders.find(event.wd);
        if (folder == folders.end()) return;  // a watch already dropped
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) return on_self_event(event);
        if (event.len == 0) return;
        std::string path = join(folder->second, event.name);
        const bool is_folder = event.mask & IN_ISDIR;
        if (completes_move) {
            MoveOut move = std::move(*pending_move);
            pending_move.reset();
            if (is_folder) rename_tree(move.path, path);
            return report(FolderEventKind::renamed, {Path(std::move(move.path)), Path(std::move(path))});
        }
        if (event.mask & IN_MOVED_FROM) {
            pending_move = MoveOut{event.cookie, std::move(path), is_folder};
        } else if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            report(FolderEventKind::created, {Path(path)});
            if (is_folder) add_arrived_tree(path);
        } else if (event.mask & IN_DELETE) {
            report(FolderEventKind::removed, {Path(std::move(path))});
        } else {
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
        }
    }

    void read_until_stopped() {
        for (;;) {
            auto ready = poller.wait(pending_move ? kRenamePairingMs : -1);
            if (ready.empty()) {
                settle_move_out();
                continue;
            }
            const bool stopping = std::find(ready.begin(), ready.end(), kStopKey) != ready.end();
            if (auto read = read_events(); !read) return report_error(read.error());
            if (stopping) return settle_move_out();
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
                                                          {}}));
}

base::Result<void> FolderWatcher::watch(const std::filesystem::path& root) {
    State& s = *state_;
    if (s.reader.joinable()) return base::fail("this watcher already watches a folder");
    s.root_watch = ::inotify_add_watch(s.inotify.get(), root.c_str(), kFolderMask);
    if (s.root_watch < 0) return base::system_failure(errno);
    s.folders[s.root_watch] = root.native();
    std::vector<std::string> below;
    s.list_folder(root.native(), false, below);
    for (auto& folder : below)
        if (auto added = s.add_tree(folder, false); !added) return added;
    try {
        s.delivery.start();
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
