#pragma once
// Enumerates one folder's entries in the system's order, without following links: an entry counts as a
// folder only when it is a real directory; links, whatever they point to, count as files.
#include <dirent.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace lirva::platform {

struct DirectoryEntry {
    std::string name;  // raw bytes of the name, never "." or ".."
    bool is_folder;
};

// What the folder itself records about an entry (for a link: the link, not its target).
struct EntryMetadata {
    std::uint64_t size;
    std::timespec modified;
};

class DirectoryEntries {
  public:
    static base::Result<DirectoryEntries> open(const std::filesystem::path& folder);

    // Opens the sub-folder `name` of this folder; refuses a link swapped in for it meanwhile.
    base::Result<DirectoryEntries> open_child(const std::string& name) const;

    // The next entry; empty at the end, and also when the enumeration fails part-way.
    std::optional<DirectoryEntry> next();

    // One fstatat of the entry itself.
    base::Result<EntryMetadata> metadata(const std::string& name) const;

  private:
    struct CloseDir {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    explicit DirectoryEntries(DIR* dir) : dir_(dir) {}
    static base::Result<DirectoryEntries> adopt(int fd);
    bool is_real_folder(const struct dirent& entry) const;

    std::unique_ptr<DIR, CloseDir> dir_;
};

}  // namespace lirva::platform
