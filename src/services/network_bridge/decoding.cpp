#include "services/network_bridge/decoding.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "services/network_bridge/ascii.h"

namespace lirva::services::bridge {
namespace {

enum class Coding { Identity, Gzip, Brotli, Other };

Coding coding_of(const ResponseHead& head) {
    std::string named;
    int count = 0;
    for (const HeaderField& field : head.fields) {
        if (field.name != "content-encoding") continue;
        std::string_view list = field.value;
        while (!list.empty()) {
            const std::size_t comma = std::min(list.find(','), list.size());
            const std::string_view item = trim_ows(list.substr(0, comma));
            list.remove_prefix(std::min(comma + 1, list.size()));
            if (item.empty()) continue;
            named = item;
            ++count;
        }
    }
    if (count == 0) return Coding::Identity;
    if (count > 1) return Coding::Other;
    if (ascii_iequals(named, "gzip") || ascii_iequals(named, "x-gzip")) return Coding::Gzip;
    if (ascii_iequals(named, "br")) return Coding::Brotli;
    return Coding::Other;
}

tl::unexpected<base::Error> corrupt() { return base::fail("corrupt content coding"); }

struct InflateEnd {
    void operator()(z_stream* stream) const { inflateEnd(stream); }
};

// A gzip body may hold several members one after another (RFC 1952); each is inflated in turn.
base::Result<std::string> gunzip(const std::string& body) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return corrupt();
    const std::unique_ptr<z_stream, InflateEnd> guard(&stream);
    std::size_t fed = 0;
    std::string out;
    std::array<char, 64 * 1024> chunk{};
    for (;;) {
        if (stream.avail_in == 0 && fed < body.size()) {
            // zlib counts in 32 bits; a larger body is handed over in slices.
            const std::size_t slice = std::min<std::size_t>(body.size() - fed, 1u << 30);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + fed));
            stream.avail_in = static_cast<uInt>(slice);
            fed += slice;
        }
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk.data(), chunk.size() - stream.avail_out);
        if (status == Z_STREAM_END) {
            if (stream.avail_in == 0 && fed == body.size()) return out;
            if (inflateReset(&stream) != Z_OK) return corrupt();
            continue;
        }
        if (status != Z_OK) return corrupt();
        // No progress is possible without more input: the body was cut short.
        if (stream.avail_in == 0 && fed == body.size() && stream.avail_out != 0) return corrupt();
    }
}

struct BrotliDecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

base::Result<std::string> unbrotli(const std::string& body) {
    const std::unique_ptr<BrotliDecoderState, BrotliDecoderDeleter> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return corrupt();
    auto next_in = reinterpret_cast<const std::uint8_t*>(body.data());
    std::size_t available_in = body.size();
    std::string out;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    for (;;) {
        std::uint8_t* next_out = chunk.data();
        std::size_t available_out = chunk.size();
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                                         &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS)
            return available_in == 0 ? base::Result<std::string>(out) : corrupt();
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return corrupt();
    }
}

}  // namespace

base::Result<std::string> decode_content(const ResponseHead& head, std::string body) {
    // A coded response with no body at all (HEAD, 204, 304) has nothing to decode.
    if (body.empty()) return body;
    switch (coding_of(head)) {
        case Coding::Gzip:
            return gunzip(body);
        case Coding::Brotli:
            return unbrotli(body);
        case Coding::Identity:
        case Coding::Other:
            break;
    }
    return body;
}

}  // namespace lirva::services::bridge
