/*
 * Turns command-line arguments into canonical book paths and keeps them in two caller-owned
 * guarded lists: the allow list the file server reads and the queue the page drains. Both lists
 * append only paths not already present, compared with same_path. The page calls
 * take_opened_files, fetches the books, then calls clear_taken_files. Paths queued between those
 * two calls survive because only the taken prefix is erased.
 */
#include "services/launch/opened_files.h"

#include <algorithm>

#include "platform/canonical_path.h"
#include "platform/file_kind.h"
#include "platform/path_compare.h"
#include "services/library_folder/book_files.h"

namespace lirva::services {
namespace {

bool names_regular_file(const std::filesystem::path& path) {
    return platform::file_kind(path) == platform::FileKind::regular;
}

void append_new(std::vector<std::filesystem::path>& list, std::filesystem::path path) {
    bool present = std::any_of(list.begin(), list.end(), [&](const std::filesystem::path& entry) {
        return platform::same_path(entry, path);
    });
    if (!present) list.push_back(std::move(path));
}

}  // namespace

std::optional<std::filesystem::path> is_book_arg(std::string_view arg) {
    // Option-like arguments are rejected before the text is used as a path or touches the file
    // system.
    if (arg.starts_with('-')) return std::nullopt;
    std::filesystem::path path(arg);
    // An argument holding a NUL would be cut short by the system calls below.
    if (arg.find('\0') != std::string_view::npos) return std::nullopt;
    if (!is_folder_ext(path) || !names_regular_file(path)) return std::nullopt;
    auto canonical = platform::canonical_path(path);
    if (!canonical) return std::nullopt;
    return std::move(*canonical);
}

std::vector<std::filesystem::path> book_args(const std::vector<std::string>& args) {
    std::vector<std::filesystem::path> books;
    // Starting at 1 skips the program's own path; duplicates are kept here and only dropped when
    // appended to a list.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (auto book = is_book_arg(args[i])) books.push_back(std::move(*book));
    return books;
}

bool has_continue_arg(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--continue") != args.end();
}

void allow_opened_files(PathList& serve_allow, const std::vector<std::filesystem::path>& paths) {
    auto list = serve_allow.lock();
    if (!list) return;
    for (const auto& path : paths) append_new(**list, path);
}

void queue_opened_files(OpenedQueue& opened_files, std::vector<std::filesystem::path> paths) {
    if (paths.empty()) return;
    auto queue = opened_files.lock();
    if (!queue) return;
    for (auto& path : paths) append_new((*queue)->paths, std::move(path));
}

std::vector<std::filesystem::path> take_opened_files(OpenedQueue& opened_files) {
    auto queue = opened_files.lock();
    if (!queue) return {};
    (*queue)->taken = (*queue)->paths.size();
    // With taken set to the current size, clear_taken_files later erases exactly these paths. For
    // example, three are queued and taken becomes 3; two more arrive; the clear removes the first
    // three and keeps the two.
    return (*queue)->paths;
}

void clear_taken_files(OpenedQueue& opened_files) {
    auto queue = opened_files.lock();
    if (!queue) return;
    auto& paths = (*queue)->paths;
    // Capping the count at the current size keeps the erase within the vector.
    paths.erase(paths.begin(),
                paths.begin() + static_cast<std::ptrdiff_t>(std::min((*queue)->taken, paths.size())));
    (*queue)->taken = 0;
}

}  // namespace lirva::services
