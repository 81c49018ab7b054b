#pragma once

#include <string>
#include <string_view>

namespace base {

enum class Plus { Literal, Space };

// Decodes %XX escapes into bytes; a '%' without two hex digits after it stays as it is.
std::string percent_decode(std::string_view text, Plus plus = Plus::Literal);

}  // namespace base
