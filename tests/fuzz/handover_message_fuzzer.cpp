// What a peer of the single-instance socket sends: the first eight bytes as the header, the rest as the
// payload. Whatever decodes must encode back to the same frame; nothing may read past the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "gantry/handover_message.h"

namespace {

void require(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gantry::modules;
    if (size >= handover_header_size) {
        HandoverHeader header{};
        std::memcpy(header.data(), data, header.size());
        if (auto announced = handover_payload_size(header)) require(*announced <= handover_max_payload);
    }
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    auto message = decode_handover_payload(payload);
    if (!message) return 0;
    auto frame = encode_handover(*message);
    require(frame.has_value());
    require(std::string_view(*frame).substr(handover_header_size) == payload);
    return 0;
}
