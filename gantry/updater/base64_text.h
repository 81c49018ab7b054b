#pragma once
// Base64 as minisign writes it (standard alphabet, padded), decoded through libsodium.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace gantry::updater {

base::Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);
// Decoded bytes that must form UTF-8 text, e.g. a whole key or signature file.
base::Result<std::string> decode_base64_text(std::string_view text, std::string_view what);

}  // namespace gantry::updater
