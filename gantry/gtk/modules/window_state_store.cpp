/*
 * Holds the records for every label behind a mutex and writes them to one file. An update merges a
 * fresh capture by flags and marks the store dirty only when something was added or changed. Save
 * builds the text under the lock, then writes it outside the lock with private permissions; a
 * failed write marks the store dirty again. A process-wide list of weak store pointers is saved
 * once at exit.
 */
#include "window_state_store.h"

#include <glib.h>

#include <cstdlib>
#include <vector>

#include "base/regular_file.h"
#include "gobject_ptr.h"

namespace gantry::modules {

namespace {

// A record is a few hundred bytes: this holds thousands of windows, and a larger file is none of ours.
constexpr std::size_t kFileLimit = 1 << 20;

}  // namespace

void WindowStateStore::load() {
    if (file_.empty()) return;
    const auto text = base::read_small_file(file_, kFileLimit);
    // When the read gives nothing, the records stay as they are.
    if (!text) return;
    // Parsing happens outside the lock; only the swap is guarded.
    auto records = parse_window_state(*text);
    std::lock_guard lock(mutex_);
    records_ = std::move(records);
}

base::Result<void> WindowStateStore::save() {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        // With nothing changed or no file path, save is a no-op that succeeds.
        if (!dirty_ || file_.empty()) return {};
        text = window_state_text(records_);
        // Cleared before writing, so an update made during the write sets it again and is saved
        // the next time.
        dirty_ = false;
    }
    const auto dir = file_.parent_path();
    // The directory is created as 0700 and the file as 0600, so only the owner can read them.
    // CONSISTENT writes through a temporary file and a rename, so the result is either the old
    // file or the new one, never a partial one.
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return base::fail("cannot create " + dir.string());
    GError* raw = nullptr;
    if (!g_file_set_contents_full(file_.c_str(), text.data(), gssize(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0600, &raw)) {
        const gtk::GErrorPtr error(raw);
        std::lock_guard lock(mutex_);
        dirty_ = true;
        return base::fail(raw->message);
    }
    return {};
}

std::optional<WindowRecord> WindowStateStore::get(std::string_view label) const {
    std::lock_guard lock(mutex_);
    const auto it = records_.find(label);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

void WindowStateStore::update(std::string_view label, const WindowRecord& fresh,
                              std::optional<std::uint32_t> flags) {
    std::lock_guard lock(mutex_);
    // A new label starts from a default record and is always marked dirty, even when the merge
    // leaves it at the default.
    auto [it, added] = records_.try_emplace(std::string(label));
    const WindowRecord merged = merge_record(it->second, fresh, flags.value_or(flags_));
    if (added || merged != it->second) dirty_ = true;
    it->second = merged;
}

namespace {

std::mutex exit_mutex;
std::vector<std::weak_ptr<WindowStateStore>>& exit_stores() {
    static std::vector<std::weak_ptr<WindowStateStore>> stores;
    return stores;
}

void save_all() {
    std::lock_guard lock(exit_mutex);
    for (auto& weak : exit_stores())
        if (auto store = weak.lock()) (void)store->save();
}

}  // namespace

void save_at_exit(std::weak_ptr<WindowStateStore> store) {
    std::lock_guard lock(exit_mutex);
    auto& stores = exit_stores();
    // Registered after the list exists, so it runs before the list is destroyed.
    static const bool registered = std::atexit(save_all) == 0;
    (void)registered;
    // Expired entries are dropped at each registration, so the list does not keep growing with
    // stores that are gone.
    std::erase_if(stores, [](auto& weak) { return weak.expired(); });
    stores.push_back(std::move(store));
}

}  // namespace gantry::modules
