#pragma once
// The files under a folder, named as the page addresses them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace embed_assets {

struct SourceFile {
    std::string path;  // "/" + the path below the root, "/" between folders
    std::vector<std::uint8_t> bytes;
};

// Every regular file below root, ordered by path in byte order. Throws on a read failure.
std::vector<SourceFile> read_tree(const std::filesystem::path& root);

}  // namespace embed_assets
