#pragma once
// The per-run secret that every request to the loopback file server must carry.
#include <string>
#include <string_view>

#include "base/guarded.h"

namespace lirva::services {

// Lower-case hexadecimal text; empty until first made. Owned by the caller (one per process).
using TokenSlot = base::Guarded<std::string>;

// The token, made on first use from 128 bits of the system's secure random source; the same text for
// the rest of the run. Empty when the slot's mutex is broken.
std::string serve_token(TokenSlot& slot);

// Compares in time independent of where the texts differ; an empty token matches nothing.
bool token_matches(std::string_view given, std::string_view token);

}  // namespace lirva::services
