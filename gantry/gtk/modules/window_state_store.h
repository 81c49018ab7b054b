#pragma once
// The window-state file and the records kept for it. Records follow the windows as they change, so
// the file can be written at any moment, even when no window is left to ask.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "window_record.h"

namespace gantry::modules {

class WindowStateStore {
  public:
    // An empty path keeps records in memory only (no config folder is known).
    WindowStateStore(std::filesystem::path file, std::uint32_t flags)
        : file_(std::move(file)), flags_(flags) {}

    // Reads the file; a missing, unreadable, malformed or oversized file, or anything but a regular file
    // at its place, is no saved state.
    void load();
    // Writes every record when something changed since the last write (mode 0600, replaced atomically).
    base::Result<void> save();

    std::optional<WindowRecord> get(std::string_view label) const;
    // Takes the kinds that flags name from fresh (the store's own flags when none are given).
    void update(std::string_view label, const WindowRecord& fresh, std::optional<std::uint32_t> flags = {});

    const std::filesystem::path& file() const { return file_; }
    std::uint32_t flags() const { return flags_; }

  private:
    std::filesystem::path file_;
    std::uint32_t flags_;
    mutable std::mutex mutex_;
    WindowRecords records_;
    bool dirty_ = false;
};

// Writes each store still alive when the process exits: the application may end without closing its
// windows.
void save_at_exit(std::weak_ptr<WindowStateStore> store);

}  // namespace gantry::modules
