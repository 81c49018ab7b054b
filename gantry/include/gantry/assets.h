#pragma once
// The page's files as the application hands them to the framework: fixed at build time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gantry {

class Assets {
public:
    virtual ~Assets() = default;
    // The file's bytes as the page's build made them, or nothing when the path is not in the table.
    // Paths begin with "/" and are case-sensitive.
    virtual std::optional<std::vector<std::uint8_t>> get(std::string_view path) const = 0;
    // Every path in the table.
    virtual std::vector<std::string> paths() const = 0;
    // The hash sources ("'sha256-…'") that the policy of this HTML file gains in script-src.
    virtual std::vector<std::string> csp_hashes(std::string_view html_path) const = 0;
};

}  // namespace gantry
