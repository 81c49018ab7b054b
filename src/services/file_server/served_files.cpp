/*
 * Decides whether a request may read a file. open_served_file opens the path and takes the
 * canonical path of the open descriptor. It passes that path to serve_path_allowed, which accepts
 * it when it equals an allow-list entry or lies inside the adopted root.
 */
#include "services/file_server/served_files.h"

#include <algorithm>

#include "platform/canonical_path.h"
#include "platform/path_compare.h"

namespace lirva::services {
namespace {

bool on_allow_list(const std::filesystem::path& canonical, PathList& serve_allow) {
    auto list = serve_allow.lock();
    if (!list) return false;
    return std::any_of((*list)->begin(), (*list)->end(), [&](const std::filesystem::path& entry) {
        return platform::same_path(entry, canonical);
    });
}

std::optional<std::filesystem::path> copy_root(AdoptedRoot& adopted_root) {
    auto root = adopted_root.lock();
    if (!root) return std::nullopt;
    return **root;
}

}  // namespace

bool serve_path_allowed(const std::filesystem::path& canonical, ServedFiles files) {
    if (on_allow_list(canonical, files.serve_allow)) return true;
    // The root is copied out and its lock released before path_inside runs, so the two mutexes are
    // never held together.
    std::optional<std::filesystem::path> root = copy_root(files.adopted_root);
    return root && platform::path_inside(canonical, *root);
}

std::optional<ServableFile> open_served_file(std::string_view path, ServedFiles files) {
    // An empty path is refused before any system call is made.
    if (path.empty()) return std::nullopt;
    auto opened = platform::open_regular_file(std::filesystem::path(path));
    if (!opened) return std::nullopt;
    auto canonical = platform::canonical_path_of(opened->file);
    if (!canonical || !serve_path_allowed(*canonical, files)) return std::nullopt;
    return ServableFile{std::move(*opened), std::move(*canonical)};
}

}  // namespace lirva::services
