/*
 * Packs a working directory and argument list into a length-prefixed binary frame, and unpacks it
 * again, refusing anything malformed or oversized. A frame is the magic tag, a big-endian u32
 * payload length, then the payload. The payload is a u32 item count followed by each item as a u32
 * length and its bytes, with the directory first. handover_payload_size needs only the header, so
 * it can run before the payload is read; decode_handover_payload then takes just the payload
 * bytes.
 */
#include "gantry/handover_message.h"

#include <optional>

namespace gantry::modules {
namespace {

constexpr std::string_view magic = "GSI1";

// Appends n as four big-endian bytes, high byte first; get_u32 reverses it.
void put_u32(std::string& out, std::uint32_t n) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xff));
}

std::uint32_t get_u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

// Reads from the front of the payload, refusing to run past its end.
class Reader {
  public:
    explicit Reader(std::string_view data) : data_(data) {}
    // Each read either consumes its bytes or, when too few remain, returns nullopt and leaves the
    // position unchanged.
    std::optional<std::uint32_t> u32() {
        if (data_.size() < 4) return std::nullopt;
        const auto n = get_u32(reinterpret_cast<const std::uint8_t*>(data_.data()));
        data_.remove_prefix(4);
        return n;
    }
    std::optional<std::string> bytes(std::size_t n) {
        if (data_.size() < n) return std::nullopt;
        std::string out(data_.substr(0, n));
        data_.remove_prefix(n);
        return out;
    }
    std::size_t left() const { return data_.size(); }

  private:
    std::string_view data_;
};

}  // namespace

base::Result<std::string> encode_handover(const HandoverMessage& message) {
    std::string payload;
    // The count includes the working directory, so it is never zero. For example, cwd "/a" with
    // args {"x"} gives a 15-byte payload: count 2, then length 2 and "/a", then length 1 and "x".
    put_u32(payload, static_cast<std::uint32_t>(message.args.size() + 1));
    auto put_item = [&payload](const std::string& item) {
        put_u32(payload, static_cast<std::uint32_t>(item.size()));
        payload += item;
    };
    put_item(message.cwd);
    for (const auto& arg : message.args) put_item(arg);
    // The limit applies to the payload alone and is checked before the 8-byte header goes in
    // front.
    if (payload.size() > handover_max_payload) return base::fail("the arguments are too long to hand over");
    std::string frame(magic);
    put_u32(frame, static_cast<std::uint32_t>(payload.size()));
    return frame + payload;
}

base::Result<std::size_t> handover_payload_size(const HandoverHeader& header) {
    if (std::string_view(reinterpret_cast<const char*>(header.data()), magic.size()) != magic)
        return base::fail("not a hand-over message");
    const std::size_t size = get_u32(header.data() + magic.size());
    if (size > handover_max_payload) return base::fail("hand-over message too long");
    return size;
}

base::Result<HandoverMessage> decode_handover_payload(std::string_view payload) {
    Reader in(payload);
    const auto count = in.u32();
    // Each item needs at least its length field, which bounds the count before anything is reserved.
    if (!count || *count == 0 || *count > in.left() / 4) return base::fail("malformed hand-over message");
    std::vector<std::string> items;
    items.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto size = in.u32();
        auto item = size ? in.bytes(*size) : std::nullopt;
        if (!item) return base::fail("malformed hand-over message");
        items.push_back(std::move(*item));
    }
    // Bytes left after the last item count as malformed, so the declared count must account for
    // the whole payload.
    if (in.left() != 0) return base::fail("malformed hand-over message");
    // The count check guarantees at least one item, so front() exists and becomes cwd; the rest
    // become args.
    HandoverMessage message{std::move(items.front()), {}};
    message.args.assign(std::make_move_iterator(items.begin() + 1), std::make_move_iterator(items.end()));
    return message;
}

}  // namespace gantry::modules
