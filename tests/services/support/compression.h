#pragma once
// Content codings made with the reference libraries, for responses of the test server.
#include <cstdint>
#include <string>
#include <string_view>

namespace lirva::testing {

std::string gzip_compress(std::string_view data);
std::string zlib_deflate(std::string_view data);  // the "deflate" coding, which the bridge leaves alone
std::string brotli_compress(std::string_view data);

// Small bodies that unpack to `bytes` zero bytes. The gzip one is made of as many members as it needs.
std::string gzip_of_zeros(std::uint64_t bytes);
std::string brotli_of_zeros(std::uint64_t bytes);

}  // namespace lirva::testing
