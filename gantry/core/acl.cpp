#include <algorithm>

#include "gantry/context.h"

namespace gantry {

// A command is allowed only under its exact name and only for a window whose label one of its
// patterns matches; every webview of an allowed window may call.
bool Acl::allows(std::string_view command, std::string_view window_label) const {
    const auto entry = allowed.find(command);
    if (entry == allowed.end()) return false;
    const auto& windows = entry->second.windows;
    return std::any_of(windows.begin(), windows.end(),
                       [&](const GlobPattern& pattern) { return pattern.matches(window_label); });
}

}  // namespace gantry
