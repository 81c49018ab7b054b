#pragma once
// Content decoding of response bodies as they arrive: the two codings the bridge asks for by default.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "services/network_bridge/message.h"

namespace lirva::services::bridge {

class ContentDecoder {
  public:
    // What the taker of decoded bytes wants next: more, a pause once these are out, or no more ever.
    enum class Flow { More, Hold, Stop };
    using Emit = std::function<Flow(std::string_view decoded)>;

    // A body whose Content-Encoding is exactly gzip or br is decoded, whether or not the caller chose
    // its own Accept-Encoding; any other coding, or a chain of codings, passes as it came.
    static std::unique_ptr<ContentDecoder> for_head(const ResponseHead& head);

    virtual ~ContentDecoder() = default;
    // The count of coded bytes used; empty when they are corrupt or `emit` stopped. After a hold the
    // rest comes with the next feed, which may be empty to let out what the used bytes still hold.
    virtual std::optional<std::size_t> feed(std::string_view coded, const Emit& emit) = 0;
    // True when the coded body ended where its coding ends (or no coded byte came at all).
    virtual bool finished() const = 0;
};

}  // namespace lirva::services::bridge
