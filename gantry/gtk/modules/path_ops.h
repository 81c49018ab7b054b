#pragma once
// The path family's text operations on POSIX paths; no file-system access.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace gantry::modules {

// The last component; ext is removed from its end when the name is longer than ext. Fails for a
// path without a name ("", "/", ".", "..").
base::Result<std::string> path_basename(std::string_view path, const std::optional<std::string>& ext);
// Everything before the last component: "/" right under the root, "." for a bare name; fails for "" and "/".
base::Result<std::string> path_dirname(std::string_view path);
// The name's text after its last ".", without the dot; fails when the name has none besides a leading one.
base::Result<std::string> path_extname(std::string_view path);
bool path_is_absolute(std::string_view path);
// "." and empty components dropped, ".." taken back lexically (never above the root), a trailing "/" kept.
std::string path_normalize(std::string_view path);
std::string path_join(const std::vector<std::string>& parts);
// The parts taken from the right until one is absolute, after cwd; normalised, no trailing "/".
std::string path_resolve(const std::vector<std::string>& parts, std::string_view cwd);

}  // namespace gantry::modules
