#pragma once
// Writes the C++ source that holds the stored files, their lookup table and the script hashes.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace embed_assets {

struct StoredFile {
    std::string path;
    std::vector<std::uint8_t> stored;  // Brotli stream
    std::size_t size = 0;              // bytes before compression
};

// files must be ordered by path in byte order; function names the generated accessor of AssetData.
void write_source(std::ostream& out, const std::vector<StoredFile>& files,
                  const std::vector<std::string>& script_hashes, const std::string& function);

}  // namespace embed_assets
