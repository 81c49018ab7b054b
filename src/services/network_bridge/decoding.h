#pragma once
// Content decoding of response bodies as they arrive: the two codings the bridge asks for by default.
#include <functional>
#include <memory>
#include <string_view>

#include "services/network_bridge/message.h"

namespace lirva::services::bridge {

class ContentDecoder {
  public:
    // Takes decoded bytes; answering false stops the decoding at once.
    using Emit = std::function<bool(std::string_view decoded)>;

    // A body whose Content-Encoding is exactly gzip or br is decoded, whether or not the caller chose
    // its own Accept-Encoding; any other coding, or a chain of codings, passes as it came.
    static std::unique_ptr<ContentDecoder> for_head(const ResponseHead& head);

    virtual ~ContentDecoder() = default;
    // False when the coded bytes are corrupt or `emit` refused.
    virtual bool feed(std::string_view coded, const Emit& emit) = 0;
    // True when the coded body ended where its coding ends (or no coded byte came at all).
    virtual bool finished() const = 0;
};

}  // namespace lirva::services::bridge
