#pragma once
// Paths compared as paths: component by component, each component byte for byte (letter case counts).
#include <filesystem>

namespace lirva::platform {

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// True when root's components, in order, are the first components of path (a path is inside itself).
bool path_inside(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace lirva::platform
