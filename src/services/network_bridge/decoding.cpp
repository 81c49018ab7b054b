/*
 * Picks a decoder from the response head's Content-Encoding and turns coded body pieces into
 * decoded slices of at most 64 KiB, each handed to an emit callback. The gzip and brotli decoders
 * keep their library state across feeds; the pass-through hands each piece on whole. Each feed
 * returns the count of coded bytes used, or nothing on corrupt data or a Stop; after a Hold the
 * caller feeds again, possibly with nothing, to drain output still inside the library. finished
 * tells a body that reached its coding's end from one cut short.
 */
#include "services/network_bridge/decoding.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "services/network_bridge/ascii.h"

namespace lirva::services::bridge {
namespace {

enum class Coding { Identity, Gzip, Brotli, Other };

// Every non-empty comma-separated item of every content-encoding field is counted: "gzip," gives
// one item and Gzip, while "gzip, br", or two fields each "gzip", give two and Other.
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

// Decoded bytes leave in slices of this size, so a small coded body that unpacks to gigabytes is
// stopped, or held for its taker, after one slice.
constexpr std::size_t kSlice = 64 * 1024;

using Flow = ContentDecoder::Flow;
using Used = std::optional<std::size_t>;

class PassThrough final : public ContentDecoder {
  public:
    Used feed(std::string_view coded, const Emit& emit) override {
        // An empty piece uses nothing and emits nothing.
        if (coded.empty()) return 0;
        if (emit(coded) == Flow::Stop) return std::nullopt;
        // A Hold still counts the whole piece as used, since nothing stays inside to drain.
        return coded.size();
    }
    // Identity has no framing to be cut short.
    bool finished() const override { return true; }
};

// A gzip body may hold several members one after another (RFC 1952); each is inflated in turn.
class Gunzip final : public ContentDecoder {
  public:
    // 16 + MAX_WBITS makes zlib expect the gzip wrapper; if init fails ready_ stays false and
    // every feed fails.
    Gunzip() { ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK; }
    ~Gunzip() override {
        if (ready_) inflateEnd(&stream_);
    }
    Gunzip(const Gunzip&) = delete;
    Gunzip& operator=(const Gunzip&) = delete;

    Used feed(std::string_view coded, const Emit& emit) override {
        if (!ready_) return std::nullopt;
        // Until a non-empty piece arrives the decoder reports nothing used, and finished stays
        // true for an empty body.
        started_ = started_ || !coded.empty();
        if (!started_) return 0;
        // curl hands over at most a few hundred KiB at once, well inside zlib's 32-bit counts.
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
        stream_.avail_in = static_cast<uInt>(coded.size());
        const auto used = [&] { return coded.size() - stream_.avail_in; };
        for (;;) {
            // Input left after a member's end is read as a new member after inflateReset; bytes
            // that are not a gzip member make inflate fail, and with it the feed.
            if (ended_) {
                if (stream_.avail_in == 0) return used();
                if (inflateReset(&stream_) != Z_OK) return std::nullopt;
                ended_ = false;
            }
            stream_.next_out = reinterpret_cast<Bytef*>(slice_.data());
            stream_.avail_out = static_cast<uInt>(slice_.size());
            const int status = inflate(&stream_, Z_NO_FLUSH);
            const std::size_t produced = slice_.size() - stream_.avail_out;
            const Flow flow = produced != 0 ? emit(std::string_view(slice_.data(), produced)) : Flow::More;
            if (flow == Flow::Stop) return std::nullopt;
            if (status == Z_STREAM_END) {
                ended_ = true;
            } else if (status == Z_BUF_ERROR) {
                if (stream_.avail_in != 0) return std::nullopt;
                return used();
            } else if (status != Z_OK) {
                return std::nullopt;
            }
            // Output still inside zlib comes with the next feed, empty or not.
            if (flow == Flow::Hold) return used();
            // A slice filled to the brim may have more output behind it, so inflate runs again;
            // that next call with no input returns Z_BUF_ERROR, which ends the feed with all bytes
            // used.
            if (!ended_ && stream_.avail_in == 0 && stream_.avail_out != 0) return used();
        }
    }
    // False only inside a member, so a body cut short mid-member is told apart.
    bool finished() const override { return !started_ || ended_; }

  private:
    z_stream stream_{};
    bool ready_ = false;
    bool started_ = false;
    bool ended_ = false;
    std::array<char, kSlice> slice_{};
};

struct BrotliDecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

class Unbrotli final : public ContentDecoder {
  public:
    Used feed(std::string_view coded, const Emit& emit) override {
        if (!state_) return std::nullopt;
        started_ = started_ || !coded.empty();
        // After the stream's end any further coded byte is corrupt, while an empty feed still
        // succeeds.
        if (ended_) return coded.empty() ? Used(0) : std::nullopt;  // bytes after the end of the stream
        if (!started_) return 0;
        auto next_in = reinterpret_cast<const std::uint8_t*>(coded.data());
        std::size_t available_in = coded.size();
        for (;;) {
            std::uint8_t* next_out = slice_.data();
            std::size_t available_out = slice_.size();
            // Only NEEDS_MORE_OUTPUT with a More flow loops again; every other result returns
            // below.
            const BrotliDecoderResult result = BrotliDecoderDecompressStream(
                state_.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
            const std::size_t produced = slice_.size() - available_out;
            const Flow flow =
                produced != 0 ? emit(std::string_view(reinterpret_cast<const char*>(slice_.data()), produced))
                              : Flow::More;
            if (flow == Flow::Stop) return std::nullopt;
            const std::size_t used = coded.size() - available_in;
            if (result == BROTLI_DECODER_RESULT_SUCCESS) {
                ended_ = true;
                // ended_ is already set, so finished stays true even though these trailing bytes
                // fail the feed.
                if (available_in != 0) return std::nullopt;
                return used;
            }
            if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
            // Output still inside the decoder comes with the next feed, empty or not.
            if (flow == Flow::Hold || result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return used;
        }
    }
    bool finished() const override { return !started_ || ended_; }

  private:
    // A failed instance creation leaves state_ null, so every feed fails.
    std::unique_ptr<BrotliDecoderState, BrotliDecoderDeleter> state_{
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)};
    bool started_ = false;
    bool ended_ = false;
    std::array<std::uint8_t, kSlice> slice_{};
};

}  // namespace

// Other falls through with Identity: a coding that is not decoded passes as it came.
std::unique_ptr<ContentDecoder> ContentDecoder::for_head(const ResponseHead& head) {
    switch (coding_of(head)) {
        case Coding::Gzip:
            return std::make_unique<Gunzip>();
        case Coding::Brotli:
            return std::make_unique<Unbrotli>();
        case Coding::Identity:
        case Coding::Other:
            break;
    }
    return std::make_unique<PassThrough>();
}

}  // namespace lirva::services::bridge
