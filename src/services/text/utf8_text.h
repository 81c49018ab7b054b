#pragma once
// Bytes read as UTF-8 text, the way the shell turns file names and request bytes into text.
#include <string>
#include <string_view>
#include <vector>

namespace lirva::services {

bool is_valid_utf8(std::string_view bytes);

// Every invalid sequence becomes U+FFFD (one per maximal invalid part, as the Unicode standard
// recommends); valid text is copied unchanged.
std::string lossy_utf8(std::string_view bytes);

// Splits valid UTF-8 at runs of Unicode White_Space characters, dropping empty pieces.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

}  // namespace lirva::services
