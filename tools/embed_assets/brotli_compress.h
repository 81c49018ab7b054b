#pragma once
#include <cstdint>
#include <vector>

namespace embed_assets {

// Brotli at quality 11. Throws when the encoder fails.
std::vector<std::uint8_t> brotli_compress(const std::vector<std::uint8_t>& input);

}  // namespace embed_assets
