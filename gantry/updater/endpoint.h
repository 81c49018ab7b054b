#pragma once
// Placeholders an endpoint may hold, replaced by this program's values before it is requested.
#include <string>
#include <string_view>

namespace gantry::updater {

struct EndpointValues {
    std::string current_version;  // "2.12.1151"
    std::string target;           // "linux", "windows"
    std::string arch;             // "x86_64"
    std::string bundle_type;      // the installer kind the program came with, "" when unmarked
};

// Replaces "{{name}}" and its percent-encoded form "%7B%7Bname%7D%7D" (either hex case).
std::string fill_endpoint(std::string_view endpoint, const EndpointValues& values);

}  // namespace gantry::updater
