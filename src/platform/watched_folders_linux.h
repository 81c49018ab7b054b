#pragma once
// What a recursive inotify watch knows of its tree, by path: the folders it watches, the folders that
// arrived and still wait to be walked, and the folders the system refused to watch (unreadable), which
// are tried again when their attributes change.
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lirva::platform {

std::string join_path(const std::string& folder, std::string_view name);

class WatchedFolders {
  public:
    void add(int watch, std::string folder) { watches_[watch] = std::move(folder); }
    // Empty for a watch already dropped.
    const std::string* find(int watch) const;
    void forget(int watch) { watches_.erase(watch); }

    // A folder that left the tree: answers its watches and those below it, for the caller to end;
    // what waited below it is forgotten.
    std::vector<int> drop(const std::string& folder);
    void rename(const std::string& from, const std::string& to);

    // A folder that arrived counts once however often it arrived before it is walked.
    void arrive(std::string folder) { arrivals_.insert(std::move(folder)); }
    std::set<std::string> take_arrivals() { return std::exchange(arrivals_, {}); }

    void refuse(std::string folder) { refused_.insert(std::move(folder)); }
    // The attributes of folder changed: refused folders at or below it arrive again.
    void retry_refused(const std::string& folder);

  private:
    std::unordered_map<int, std::string> watches_;  // watch descriptor -> folder path
    std::set<std::string> arrivals_, refused_;
};

}  // namespace lirva::platform
