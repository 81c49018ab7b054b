#pragma once
// Every entry a folder enumeration hands out, by name.
#include <map>
#include <string>

#include "platform/directory_entries.h"

namespace lirva::testing {

inline std::map<std::string, platform::DirectoryEntry> entries_by_name(platform::DirectoryEntries& entries) {
    std::map<std::string, platform::DirectoryEntry> seen;
    while (auto entry = entries.next()) seen.emplace(entry->name, *entry);
    return seen;
}

}  // namespace lirva::testing
