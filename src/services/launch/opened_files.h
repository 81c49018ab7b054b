#pragma once
// Book files handed over from the desktop (command line or a second launch): which arguments are
// books, and the two caller-owned lists they go to.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/guarded.h"

namespace lirva::services {

// Canonical paths in arrival order, no two equal.
using PathList = base::Guarded<std::vector<std::filesystem::path>>;

// The books waiting for the page, in arrival order and no two equal. New ones only ever join the end,
// so the first `taken` are exactly those the page last took; only those may be cleared, since more
// can arrive while the page fetches them.
struct OpenedFiles {
    std::vector<std::filesystem::path> paths;
    std::size_t taken = 0;
};
using OpenedQueue = base::Guarded<OpenedFiles>;

// The argument's canonical path when it names an existing regular book file (links followed, a
// relative path taken from the current directory); never for an argument starting with "-".
std::optional<std::filesystem::path> is_book_arg(std::string_view arg);

// The book files among the arguments after the first (the program's own path), in order; the same
// file may appear twice.
std::vector<std::filesystem::path> book_args(const std::vector<std::string>& args);

// True when some argument, the first included, is exactly "--continue".
bool has_continue_arg(const std::vector<std::string>& args);

// Appends each path not already on the list. A broken list is left alone.
void allow_opened_files(PathList& serve_allow, const std::vector<std::filesystem::path>& paths);

// Appends each path not already queued; an empty list never touches the lock, a broken queue drops
// the paths.
void queue_opened_files(OpenedQueue& opened_files, std::vector<std::filesystem::path> paths);

// A copy of every queued path, each now counted as taken; empty for a broken queue.
std::vector<std::filesystem::path> take_opened_files(OpenedQueue& opened_files);

// Removes the paths last taken and keeps those that arrived since. A broken queue is left alone.
void clear_taken_files(OpenedQueue& opened_files);

}  // namespace lirva::services
