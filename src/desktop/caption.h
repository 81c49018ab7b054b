#pragma once
// The caption's colours and the window's backdrop: what the page asks for, checked and turned into the
// system's window attributes and the framework's effects.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/window_attributes.h"

namespace lirva::desktop {

// "#rrggbb" (any number of leading "#", white space around it) as a COLORREF, 0x00BBGGRR.
std::optional<std::uint32_t> parse_hex_color(std::string_view text);

struct CaptionColors {
    std::uint32_t paper;  // the caption and the border
    std::uint32_t ink;    // the caption's text
};

// Both colours, or the rejection of the first one that does not parse, paper before ink.
base::Result<CaptionColors> caption_colors(std::string_view paper, std::string_view ink);

// Sets one attribute of the window; its failures are the setter's to drop.
using AttributeSetter = std::function<void(platform::WindowAttribute, std::uint32_t)>;

// The dark flag first, then the caption, its text and the border.
void paint_caption(const AttributeSetter& set, bool dark, const CaptionColors& colors);

// The dark flag, then the caption, its text and the border handed back to the system, so that a
// material reaches the caption.
void release_caption(const AttributeSetter& set, bool dark);

// The framework's effect for a backdrop kind: none for "solid" and "clear", one material for "mica"
// (dark or light) and "acrylic"; any other kind is refused.
base::Result<std::optional<std::string>> backdrop_effect(std::string_view kind, bool dark);

// The kind that the window can show of a known `kind`: "solid" where the screen shows nothing through
// a window, or where a material is asked for that the system does not draw; else the kind itself.
std::string_view backdrop_in_effect(std::string_view kind, bool see_through, bool materials);

}  // namespace lirva::desktop
