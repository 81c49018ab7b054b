#pragma once
// The jump list's one task, "continue reading", which starts the program with "--continue".
#include <optional>
#include <string_view>

#include "base/result.h"
#include "platform/jump_list.h"

namespace lirva::desktop {

inline constexpr std::string_view kContinueArgument = "--continue";
inline constexpr std::string_view kContinueDescription = "Open the book you were last reading";

// Publishes the task under title (already trimmed), or removes the list when there is none (no title,
// or a blank one). Each failure's text names
// its step ("SetPath: ..."); after a failure nothing is committed.
base::Result<void> publish_jump_list(std::optional<std::string_view> title, platform::JumpList& list);

}  // namespace lirva::desktop
