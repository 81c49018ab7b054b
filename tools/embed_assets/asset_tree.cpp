/*
 * Loads every regular file under a root into memory, sorted by name. Each file is named by its
 * path below the root, with a leading slash and '/' between folders. read_bytes sizes its buffer
 * from the file system and checks that the read filled it exactly.
 */
#include "asset_tree.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace embed_assets {
namespace {

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file) {
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(file));
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The read fails if fewer bytes arrived than file_size reported or if more remain, so a file
    // that changed size while being read is refused.
    if (!in || in.peek() != std::ifstream::traits_type::eof())
        throw std::runtime_error("cannot read " + file.string());
    return bytes;
}

}  // namespace

std::vector<SourceFile> read_tree(const std::filesystem::path& root) {
    std::vector<SourceFile> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        // generic_string uses '/' on every platform, so root/css/a.css becomes /css/a.css.
        auto relative = entry.path().lexically_relative(root).generic_string();
        files.push_back({"/" + relative, read_bytes(entry.path())});
    }
    // std::string compares as unsigned bytes, which is the order the lookup's binary search relies on.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return files;
}

}  // namespace embed_assets
