#include "platform/path_compare.h"

namespace lirva::platform {
namespace {

// Steps over the empty component that a trailing separator leaves, so "/a/b/" and "/a/b" compare equal.
void skip_empty(std::filesystem::path::const_iterator& it, const std::filesystem::path::const_iterator& end) {
    while (it != end && it->empty()) ++it;
}

// Walks both paths while their components agree; answers how far each got.
struct Walk {
    bool prefix_done;  // every component of the prefix matched
    bool path_done;    // the longer path was used up too
};

Walk walk_common(const std::filesystem::path& path, const std::filesystem::path& prefix) {
    auto p = path.begin();
    auto q = prefix.begin();
    for (;;) {
        skip_empty(p, path.end());
        skip_empty(q, prefix.end());
        if (q == prefix.end()) return {true, p == path.end()};
        if (p == path.end() || p->native() != q->native()) return {false, false};
        ++p;
        ++q;
    }
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    Walk walk = walk_common(a, b);
    return walk.prefix_done && walk.path_done;
}

bool path_inside(const std::filesystem::path& path, const std::filesystem::path& root) {
    return walk_common(path, root).prefix_done;
}

}  // namespace lirva::platform
