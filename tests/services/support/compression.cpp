#include "compression.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lirva::testing {
namespace {

std::string deflate_with(std::string_view data, int window_bits) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

}  // namespace

std::string gzip_compress(std::string_view data) { return deflate_with(data, 16 + MAX_WBITS); }

std::string zlib_deflate(std::string_view data) { return deflate_with(data, MAX_WBITS); }

std::string brotli_compress(std::string_view data) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    std::vector<std::uint8_t> out(size);
    if (BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, data.size(),
                              reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                              out.data()) != BROTLI_TRUE) {
        throw std::runtime_error("BrotliEncoderCompress");
    }
    return std::string(reinterpret_cast<const char*>(out.data()), size);
}

std::string gzip_of_zeros(std::uint64_t bytes) {
    constexpr std::uint64_t kMember = std::uint64_t{16} << 20;
    const std::string member =
        gzip_compress(std::string(static_cast<std::size_t>(std::min(bytes, kMember)), '\0'));
    std::string out;
    for (std::uint64_t left = bytes; left >= kMember; left -= kMember) out += member;
    if (bytes % kMember != 0)
        out += gzip_compress(std::string(static_cast<std::size_t>(bytes % kMember), '\0'));
    return out;
}

std::string brotli_of_zeros(std::uint64_t bytes) {
    const std::unique_ptr<BrotliEncoderState, void (*)(BrotliEncoderState*)> encoder(
        BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), BrotliEncoderDestroyInstance);
    if (!encoder || !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY, 1)) {
        throw std::runtime_error("BrotliEncoderCreateInstance");
    }
    const std::vector<std::uint8_t> zeros(std::size_t{1} << 20);
    std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
    std::string out;
    for (std::uint64_t left = bytes;;) {
        std::size_t available_in = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        const std::uint8_t* next_in = zeros.data();
        const BrotliEncoderOperation operation =
            available_in == left ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
        left -= available_in;
        do {
            std::size_t available_out = chunk.size();
            std::uint8_t* next_out = chunk.data();
            if (!BrotliEncoderCompressStream(encoder.get(), operation, &available_in, &next_in,
                                             &available_out, &next_out, nullptr)) {
                throw std::runtime_error("BrotliEncoderCompressStream");
            }
            out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
        } while (available_in != 0 || BrotliEncoderHasMoreOutput(encoder.get()));
        if (operation == BROTLI_OPERATION_FINISH) {
            if (!BrotliEncoderIsFinished(encoder.get())) continue;
            return out;
        }
    }
}

}  // namespace lirva::testing
