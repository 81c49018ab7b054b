#pragma once
// Reads a message of the page into a JSON value with a fast parser, so that a call of many megabytes
// is parsed at memory speed rather than byte by byte.
#include <cstddef>
#include <string>

#include "base/result.h"
#include "gantry/args.h"

namespace gantry {

// Room a reader leaves after the text (as spare capacity) so that the parser reads the text where it
// lies instead of copying it first.
inline constexpr std::size_t kJsonPadding = 64;

// The value, or why the text is refused: it is not JSON, or an array or object in it nests deeper
// than max_depth.
base::Result<Json> parse_json_message(const std::string& text, std::size_t max_depth);

}  // namespace gantry
