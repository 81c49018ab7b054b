#pragma once
// How the asset scheme answers a path: lookup with fallbacks, content type, and the page policy.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gantry/assets.h"

namespace gantry {

struct AssetResponse {
    std::string path;  // the table path that was served, e.g. "/index.html"
    std::vector<std::uint8_t> bytes;
    std::string content_type;
    std::optional<std::string> csp;  // only for ".html" files
};

using DebugLog = std::function<void(const std::string&)>;

// request_path is the URI's path, still percent-encoded.
std::optional<AssetResponse> serve_asset(const Assets& assets, std::string_view request_path, const std::string& csp,
                                         const DebugLog& log);

std::string content_type_for(std::string_view path, const std::vector<std::uint8_t>& bytes);

// The policy with the file's script hashes added to script-src.
std::string policy_with_hashes(const std::string& csp, const std::vector<std::string>& script_hashes);

}  // namespace gantry
