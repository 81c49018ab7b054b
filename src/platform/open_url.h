#pragma once
// Hands an address to the desktop's default handler for its scheme (the reader's browser for http).
#include <string_view>

#include "base/result.h"

namespace lirva::platform {

// Starts the handler without waiting for it. On failure the error carries the system's own words
// for it (on Windows the number ShellExecute answered).
base::Result<void> open_url(std::string_view url);

}  // namespace lirva::platform
