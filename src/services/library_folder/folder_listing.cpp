#include "services/library_folder/folder_listing.h"

#include "platform/canonical_path.h"
#include "platform/directory_entries.h"
#include "platform/file_kind.h"
#include "services/library_folder/book_files.h"
#include "services/text/utf8_text.h"

namespace lirva::services {
namespace {

using platform::DirectoryEntries;

// Checked only when a folder is about to be read: a folder being read keeps adding its books, so a
// listing may end above the limit.
bool may_read_folder(const std::vector<FolderEntry>& list, int depth) {
    return depth <= kMaxWalkDepth && list.size() <= kWalkEntryLimit;
}

bool is_listed_file(const std::string& name) { return name.front() != '.' && is_folder_ext(name); }

std::string join(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + '/' + name;
}

std::uint64_t milliseconds_since_1970(platform::FileTime time) {
    auto since = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch());
    return since.count() < 0 ? 0 : static_cast<std::uint64_t>(since.count());
}

void walk_open_folder(DirectoryEntries& folder, const std::string& folder_path,
                      std::vector<FolderEntry>& list, int depth) {
    while (auto entry = folder.next()) {
        if (entry->is_folder) {
            if (is_hidden_name(entry->name) || !may_read_folder(list, depth + 1)) continue;
            if (auto child = folder.open_child(*entry))
                walk_open_folder(*child, join(folder_path, entry->name), list, depth + 1);
        } else if (is_listed_file(entry->name)) {
            // A file that vanished since the folder was read is left out.
            auto metadata = folder.metadata(*entry);
            if (!metadata) continue;
            list.push_back(FolderEntry{lossy_utf8(join(folder_path, entry->name)), lossy_utf8(entry->name),
                                       metadata->size, milliseconds_since_1970(metadata->modified)});
        }
    }
}

// False when the mutex is broken and nothing could be stored.
bool adopt(AdoptedRoot& adopted, std::filesystem::path root) {
    auto value = adopted.lock();
    if (!value) return false;
    **value = std::move(root);
    return true;
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const FolderEntry& entry) {
    // Filled key by key: an initializer list would build and convert a temporary array per entry,
    // which costs as much as the walk itself on a large library.
    json = nlohmann::ordered_json::object();
    json["path"] = entry.path;
    json["name"] = entry.name;
    json["size"] = entry.size;
    json["modified"] = entry.modified;
}

void folder_walk(const std::filesystem::path& folder, std::vector<FolderEntry>& list, int depth) {
    if (!may_read_folder(list, depth)) return;
    auto opened = DirectoryEntries::open(folder);
    if (opened) walk_open_folder(*opened, folder.native(), list, depth);
}

base::Result<std::vector<FolderEntry>> folder_list(const std::filesystem::path& root,
                                                     AdoptedRoot& adopted) {
    auto canonical = platform::canonical_path(root);
    if (!canonical) return base::fail("cannot read that folder: " + canonical.error().message);
    if (!platform::is_folder(*canonical)) return base::fail("that isn't a folder");
    std::vector<FolderEntry> list;
    folder_walk(*canonical, list, 0);
    // The listing stands even if a broken mutex keeps the root from being adopted.
    adopt(adopted, std::move(*canonical));
    return list;
}

bool folder_adopt(const std::filesystem::path& root, AdoptedRoot& adopted) {
    auto canonical = platform::canonical_path(root);
    if (!canonical || !platform::is_folder(*canonical)) return false;
    return adopt(adopted, std::move(*canonical));
}

}  // namespace lirva::services
