/*
 * Keeps a recursive watch's path bookkeeping consistent as folders move or vanish: every operation
 * applies one prefix test to the watch map and both pending sets, so a folder's watches, arrivals
 * and refusals move or go together.
 */
#include "platform/watched_folders_linux.h"

#include <utility>

namespace lirva::platform {
namespace {

// Prefix by components: "/a/b" is inside "/a" and at itself, but "/a/bc" is not, since the byte
// after the prefix is 'c'; a folder ending in '/' accepts any longer path.
bool is_at_or_inside(const std::string& path, const std::string& folder) {
    if (!path.starts_with(folder)) return false;
    return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
}

void forget_below(std::set<std::string>& paths, const std::string& folder) {
    std::erase_if(paths, [&](const std::string& path) { return is_at_or_inside(path, folder); });
}

// Valid only for a path at or inside from: "/a/b/c" moved from "/a/b" to "/x" gives "/x/c".
std::string renamed(const std::string& path, const std::string& from, const std::string& to) {
    return to + path.substr(from.size());
}

// Builds a new set because set keys cannot be edited in place and a renamed path may sort
// elsewhere.
void rename_below(std::set<std::string>& paths, const std::string& from, const std::string& to) {
    std::set<std::string> kept;
    for (auto& path : paths) kept.insert(is_at_or_inside(path, from) ? renamed(path, from, to) : path);
    paths = std::move(kept);
}

}  // namespace

// Adds a separator only when missing, so "/" and "x" give "/x".
std::string join_path(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.ends_with('/')) path += '/';
    return path.append(name);
}

const std::string* WatchedFolders::find(int watch) const {
    auto it = watches_.find(watch);
    return it == watches_.end() ? nullptr : &it->second;
}

std::vector<int> WatchedFolders::drop(const std::string& folder) {
    std::vector<int> dropped;
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (is_at_or_inside(it->second, folder)) {
            dropped.push_back(it->first);
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
    forget_below(arrivals_, folder);
    forget_below(refused_, folder);
    return dropped;
}

void WatchedFolders::rename(const std::string& from, const std::string& to) {
    for (auto& [watch, path] : watches_)
        if (is_at_or_inside(path, from)) path = renamed(path, from, to);
    rename_below(arrivals_, from, to);
    rename_below(refused_, from, to);
}

void WatchedFolders::retry_refused(const std::string& folder) {
    for (auto it = refused_.begin(); it != refused_.end();) {
        if (is_at_or_inside(*it, folder)) {
            arrivals_.insert(*it);
            it = refused_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace lirva::platform
