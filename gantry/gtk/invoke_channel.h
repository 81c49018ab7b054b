#pragma once
// What the two transports of the page's calls share: the checks on a message and its decoding.
#include <string>

#include "base/result.h"
#include "gantry/args.h"

namespace gantry::gtk {

// Far above any real call (the largest are request bodies of a few MiB), low enough that a runaway
// page cannot make the shell hold gigabytes.
inline constexpr std::size_t kMaxMessageBytes = 128u << 20;

// Only the application's own page may call.
bool is_app_page(const char* uri);

base::Result<Payload> decode_payload(const std::string& body, bool bytes);

// Lets the allocator keep freed blocks of a large call for the next one (process-wide; called once at
// start, while the runtime's threads still wait for their first task).
void keep_large_blocks_for_reuse();

}  // namespace gantry::gtk
