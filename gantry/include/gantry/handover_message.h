#pragma once
// What a later process hands to the running one, framed as bytes so that every argument arrives whole,
// whatever bytes it holds ("|", invalid UTF-8, newlines).
//
// Frame: "GSI1", payload length (u32, big endian), payload.
// Payload: item count (u32), then per item its length (u32) and bytes; the first item is the working folder.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace gantry::modules {

struct HandoverMessage {
    std::string cwd;
    std::vector<std::string> args;
    bool operator==(const HandoverMessage&) const = default;
};

// Bounds what a running process reads from one peer. Linux lets a command line and its environment
// together take at most 6 MiB, so every command line the system allows fits.
inline constexpr std::size_t handover_max_payload = 8u << 20;
inline constexpr std::size_t handover_header_size = 8;
using HandoverHeader = std::array<std::uint8_t, handover_header_size>;

// The whole frame; fails when the payload would pass the bound.
base::Result<std::string> encode_handover(const HandoverMessage& message);
// The payload length that the header announces; fails for a foreign header or a length past the bound.
base::Result<std::size_t> handover_payload_size(const HandoverHeader& header);
base::Result<HandoverMessage> decode_handover_payload(std::string_view payload);

}  // namespace gantry::modules
