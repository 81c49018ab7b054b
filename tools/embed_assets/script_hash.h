#pragma once
// The content-security-policy hash source of a script file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace embed_assets {

// True for the names whose hashes the policy carries: ".js" and ".mjs".
bool is_script(std::string_view path);

// CRLF, then every lone CR, becomes LF: the browser hashes the text it parsed, not the stored bytes.
std::vector<std::uint8_t> normalise_line_ends(const std::vector<std::uint8_t>& text);

// "'sha256-" + base64 of the SHA-256 of the normalised text + "'".
std::string script_hash_source(const std::vector<std::uint8_t>& text);

}  // namespace embed_assets
