#pragma once
// The attributes of a window's frame that the system draws: dark caption, caption, text and border colours.
#include <cstdint>

#include "base/result.h"

namespace lirva::platform {

// Numbered as the Desktop Window Manager numbers them.
enum class WindowAttribute : std::uint32_t {
    immersive_dark_mode = 20,
    border_color = 34,
    caption_color = 35,
    text_color = 36,
};

// Written to a colour attribute, hands that colour back to the system.
inline constexpr std::uint32_t kColorDefault = 0xFFFFFFFF;

// `window` is the framework's native handle (an HWND on Windows, a GtkWindow here). Colours are
// COLORREF values; the dark flag is 0 or 1. Where the system lacks an attribute the call fails.
base::Result<void> set_window_attribute(void* window, WindowAttribute attribute, std::uint32_t value);

}  // namespace lirva::platform
