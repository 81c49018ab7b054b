#pragma once
// A bound on the nesting of a message before it is parsed. nlohmann parses and destroys a value
// without recursion, but copying, comparing and writing it recurse once per level, so a page could
// exhaust the stack with a body of a few hundred kilobytes of "[".
#include <cstddef>
#include <string_view>

namespace gantry {

// Whether no array or object in the JSON text nests deeper than max_depth ("[]" is depth 1, a
// scalar depth 0). Brackets inside strings do not count. It checks nothing else of the text.
bool json_depth_ok(std::string_view text, std::size_t max_depth);

}  // namespace gantry
