#pragma once
// Enumerates one folder's entries in the system's order, without following links: an entry counts as a
// folder only when it is a real directory; links and junctions, whatever they point to, count as files.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ratio>
#include <string>

#include "base/result.h"

namespace lirva::platform {

// A file time in the system's finest common unit, 100 ns, counted from 1970-01-01 00:00:00 UTC
// (negative before). Its range covers every time either system can record.
using FileTime = std::chrono::sys_time<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>;

// What the folder itself records about an entry (for a link: the link, not its target).
struct EntryMetadata {
    std::uint64_t size;
    FileTime modified;
};

struct DirectoryEntry {
    // The name as text: its raw bytes here; UTF-8 on Windows, an unpaired surrogate as U+FFFD. Never
    // "." or "..".
    std::string name;
    bool is_folder;
    // Where the enumeration record itself carries the metadata (Windows); metadata() then asks nothing.
    std::optional<EntryMetadata> recorded;
};

class DirectoryEntries {
  public:
    static base::Result<DirectoryEntries> open(const std::filesystem::path& folder);
    DirectoryEntries(DirectoryEntries&&) noexcept;
    DirectoryEntries& operator=(DirectoryEntries&&) noexcept;
    ~DirectoryEntries();

    // Opens a sub-folder met by next(); refuses a link swapped in for it meanwhile.
    base::Result<DirectoryEntries> open_child(const DirectoryEntry& entry) const;

    // The next entry; empty at the end, and also when the enumeration fails part-way.
    std::optional<DirectoryEntry> next();

    // The entry's size and last-write time, as the folder records them: from the enumeration record
    // where it has them, else one look-up of the entry itself.
    base::Result<EntryMetadata> metadata(const DirectoryEntry& entry) const;

  private:
    struct State;
    explicit DirectoryEntries(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace lirva::platform
