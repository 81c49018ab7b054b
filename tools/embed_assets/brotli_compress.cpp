#include "brotli_compress.h"

#include <brotli/encode.h>

#include <stdexcept>

namespace embed_assets {

std::vector<std::uint8_t> brotli_compress(const std::vector<std::uint8_t>& input) {
    std::vector<std::uint8_t> output(BrotliEncoderMaxCompressedSize(input.size()));
    std::size_t size = output.size();
    // The largest window helps the big libraries and fonts; the decoder needs no setting for it.
    if (output.empty() ||
        !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, input.size(),
                               input.data(), &size, output.data())) {
        throw std::runtime_error("brotli compression failed");
    }
    output.resize(size);
    return output;
}

}  // namespace embed_assets
