#pragma once
// The rule that decides which files the loopback server hands out: a file handed over from the desktop,
// or any file below the adopted folder, judged on its canonical path.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/file_transfer.h"
#include "services/library_folder/folder_listing.h"
#include "services/launch/opened_files.h"

namespace lirva::services {

// The caller's process-wide lists, read afresh by every request.
struct ServedFiles {
    PathList& serve_allow;
    AdoptedRoot& adopted_root;
};

// True when the canonical path is on the allow list or inside the adopted root, both compared
// component by component. Never holds both mutexes at once; a broken one counts as empty.
bool serve_path_allowed(const std::filesystem::path& canonical, ServedFiles files);

struct ServableFile {
    platform::OpenedFile file;
    std::filesystem::path canonical;
};

// Opens the decoded path first and judges the file that is actually open: its canonical path comes
// from the descriptor, so a link swapped in after the check cannot redirect the read. Empty when the
// path cannot be opened, is not a regular file or is not allowed.
std::optional<ServableFile> open_served_file(std::string_view path, ServedFiles files);

}  // namespace lirva::services
