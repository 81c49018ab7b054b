#pragma once
// The shape of the page files that tools/embed_assets compiles into the program.
#include <cstddef>
#include <span>
#include <string_view>

namespace lirva::definition {

struct EmbeddedFile {
    std::string_view path;    // "/index.html"; case-sensitive
    std::string_view stored;  // the file as one Brotli stream
    std::size_t size;         // the file's length before compression
};

struct AssetData {
    std::span<const EmbeddedFile> files;              // ordered by path in byte order
    std::span<const std::string_view> script_hashes;  // "'sha256-…'" of every ".js" and ".mjs", in path order
};

// The page under dist/, generated at build time.
AssetData dist_asset_data();

}  // namespace lirva::definition
