/*
 * Pure string operations on POSIX paths, built on two helpers that strip trailing slashes and pick
 * out the last component. path_normalize is the core: join concatenates the non-empty parts and
 * normalises them. resolve builds a path from the right until it is absolute, puts cwd in front if
 * it never becomes absolute, then normalises and strips trailing slashes.
 */
#include "path_ops.h"

namespace gantry::modules {
namespace {

// Keeps at least one character, so "/" and "///" both become "/" rather than empty.
std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    return path;
}

std::string_view last_component(std::string_view path) {
    path = without_trailing_slashes(path);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_name(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

}  // namespace

base::Result<std::string> path_basename(std::string_view path, const std::optional<std::string>& ext) {
    std::string_view name = last_component(path);
    if (!is_name(name)) return base::fail("Could not get path basename");
    // The suffix is removed only when something is left: basename("a.txt", ".txt") is "a", but a
    // name equal to ext is kept whole.
    if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext))
        name.remove_suffix(ext->size());
    return std::string(name);
}

base::Result<std::string> path_dirname(std::string_view path) {
    path = without_trailing_slashes(path);
    if (path.empty() || path == "/") return base::fail("Could not get path dirname");
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string(".");
    if (slash == 0) return std::string("/");
    // Extra slashes before the last component are also stripped, so "a//b" gives "a".
    return std::string(without_trailing_slashes(path.substr(0, slash)));
}

base::Result<std::string> path_extname(std::string_view path) {
    const std::string_view name = last_component(path);
    const auto dot = name.rfind('.');
    // A leading dot alone is not an extension, so ".bashrc" fails, and so does "file." with
    // nothing after its dot.
    if (!is_name(name) || dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return base::fail("Could not get path extension");
    return std::string(name.substr(dot + 1));
}

bool path_is_absolute(std::string_view path) { return path.starts_with('/'); }

std::string path_normalize(std::string_view path) {
    if (path.empty()) return ".";
    const bool absolute = path_is_absolute(path);
    const bool trailing = path.ends_with('/');
    std::vector<std::string_view> kept;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        if (part.empty() || part == ".") continue;
        // A ".." removes the previous kept part unless that part is itself "..". When there is
        // nothing to remove, a relative path keeps the "..", while an absolute path drops it at
        // the root. Examples: "a/../../b" gives "../b", and "/../b" gives "/b".
        if (part == ".." && !kept.empty() && kept.back() != "..")
            kept.pop_back();
        else if (part != ".." || !absolute)
            kept.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out += '/';
        out += kept[i];
    }
    if (out.empty()) out = ".";
    // An absolute result of "/" already ends in a slash and gets no second one.
    if (trailing && !out.ends_with('/')) out += '/';
    return out;
}

std::string path_join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return path_normalize(joined);
}

std::string path_resolve(const std::vector<std::string>& parts, std::string_view cwd) {
    std::string resolved;
    // The walk from the right stops once the accumulated path is absolute, so ["/a", "/b", "c"]
    // gives "/b/c" and "/a" is never read.
    for (auto it = parts.rbegin(); it != parts.rend() && !path_is_absolute(resolved); ++it) {
        if (it->empty()) continue;
        resolved = resolved.empty() ? *it : *it + "/" + resolved;
    }
    if (!path_is_absolute(resolved)) resolved = std::string(cwd) + (resolved.empty() ? "" : "/" + resolved);
    // Unlike normalize, which keeps a trailing slash, this strips it; "/" still stays "/".
    return std::string(without_trailing_slashes(path_normalize(resolved)));
}

}  // namespace gantry::modules
