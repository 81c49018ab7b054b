#pragma once
// Content codings made with the reference libraries, for responses of the test server.
#include <string>
#include <string_view>

namespace lirva::testing {

std::string gzip_compress(std::string_view data);
std::string zlib_deflate(std::string_view data);  // the "deflate" coding, which the bridge leaves alone
std::string brotli_compress(std::string_view data);

}  // namespace lirva::testing
