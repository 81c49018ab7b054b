#pragma once
// Content decoding of response bodies: the two codings the bridge asks for by default.
#include <string>

#include "base/result.h"
#include "services/network_bridge/message.h"

namespace lirva::services::bridge {

// A body whose Content-Encoding is exactly gzip or br is decoded, whether or not the caller chose
// its own Accept-Encoding; any other coding, or a chain of codings, is returned as it came.
base::Result<std::string> decode_content(const ResponseHead& head, std::string body);

}  // namespace lirva::services::bridge
