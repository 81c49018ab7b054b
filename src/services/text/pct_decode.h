#pragma once
// Decoding of query values for the loopback servers. It never fails: malformed escapes stay as they
// are and invalid UTF-8 becomes U+FFFD.
#include <string>
#include <string_view>

namespace lirva::services {

// "+" becomes a blank, "%" with two hexadecimal digits the byte they spell; any other "%" stays.
std::string pct_decode(std::string_view raw);

}  // namespace lirva::services
