#pragma once
// A recursive watch of one folder: every change below it reaches a handler as an event with full
// paths, or as an error after which the watch no longer covers the whole tree.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "base/result.h"

namespace lirva::platform {

enum class FolderEventKind { created, removed, renamed, modified };

struct FolderEvent {
    FolderEventKind kind;
    // Full paths; a rename inside the tree carries the old path, then the new one.
    std::vector<std::filesystem::path> paths;
};

// Called on a thread of the watcher's own, one delivery at a time; never on the thread that reads the
// system's notifications, so a slow handler cannot make the system drop changes.
using FolderWatchHandler = std::function<void(base::Result<FolderEvent>)>;

// A moment on the clock the system stamps folder changes with.
struct ChangeClockMoment {
    std::int64_t nanoseconds;
};
ChangeClockMoment change_clock_now();

class FolderWatcher {
  public:
    static base::Result<FolderWatcher> create(FolderWatchHandler handler);

    // Watches root and every folder below it; links are not followed. Call once; it walks the whole
    // tree, so not on a thread that must answer quickly. What changes from `since` on is reported,
    // also in folders the walk had not reached yet (one changed a few milliseconds before may be
    // reported too). A folder that cannot be read is watched, with what it
    // holds reported, once its attributes change. Fails when root cannot be watched, when the system's
    // limit on watches is reached part-way, or when stop is requested first; stop is not consulted
    // once this returns.
    base::Result<void> watch(const std::filesystem::path& root, ChangeClockMoment since = change_clock_now(),
                             std::stop_token stop = {});

    FolderWatcher(FolderWatcher&&) noexcept;
    FolderWatcher& operator=(FolderWatcher&&) noexcept;
    // Stops and joins the watcher's threads, then releases the handler. Changes the system had queued
    // by then are delivered first.
    ~FolderWatcher();

  private:
    struct State;
    explicit FolderWatcher(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace lirva::platform
