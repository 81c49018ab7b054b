#pragma once
// The library folder as the page sees it: every book below a folder in one walk, and the adopted
// root below which the loopback file server may serve files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "base/result.h"

namespace lirva::services {

// The last folder listed or adopted; owned by the caller (one per process).
using AdoptedRoot = base::Guarded<std::optional<std::filesystem::path>>;

struct FolderEntry {
    std::string path;  // canonical root joined with the names below it, as text
    std::string name;  // the last component of path
    std::uint64_t size = 0;
    std::uint64_t modified = 0;  // milliseconds since 1970; 0 for earlier times
};

void to_json(nlohmann::ordered_json& json, const FolderEntry& entry);

// Limits that bound a walk over a root as large as a whole disk.
inline constexpr int kMaxWalkDepth = 12;
inline constexpr std::size_t kWalkEntryLimit = 50'000;

// Appends the books below folder (depth-first, pre-order, in the system's order). Folders that
// cannot be read add nothing; nothing is reported.
void folder_walk(const std::filesystem::path& folder, std::vector<FolderEntry>& list, int depth);

// Lists the books below root and adopts its canonical form. Fails with "cannot read that folder: "
// and the system's text, or "that isn't a folder"; the adopted root is then unchanged.
base::Result<std::vector<FolderEntry>> folder_list(const std::filesystem::path& root, AdoptedRoot& adopted);

// Adopts root's canonical form; false (adopted root unchanged) when it cannot be resolved or is not
// a folder.
bool folder_adopt(const std::filesystem::path& root, AdoptedRoot& adopted);

}  // namespace lirva::services
