#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding), the form in which bodies travel inside the page's
// JSON messages.
#include <string>
#include <string_view>

#include "base/result.h"

namespace lirva::services {

std::string base64_encode(std::string_view bytes);
// For text written in place: the encoding of `bytes` fills exactly base64_encoded_size() chars at `out`.
std::size_t base64_encoded_size(std::size_t bytes);
void base64_encode_into(std::string_view bytes, char* out);

// Strict decoding: padding must be canonical and the last symbol may carry no bits beyond the bytes it
// encodes. The page shows the failure texts, so they and the order in which the checks run are fixed:
// a stray trailing byte first, then the symbols in order, then length, padding and trailing bits.
base::Result<std::string> base64_decode(std::string_view text);

}  // namespace lirva::services
