/*
 * Checks the page's colour and backdrop requests and turns them into window attributes. Hex
 * colours are parsed to COLORREF values, and the caption is either painted with them or handed
 * back to the system. Backdrop kinds map to the framework's effect names and drop to "solid" where
 * the screen or the system cannot show them.
 */
#include "desktop/caption.h"

#include "base/hex_digit.h"
#include "base/utf8_scalars.h"

namespace lirva::desktop {
namespace {

using base::is_white_space;
using base::next_scalar;
using base::Scalar;
using platform::WindowAttribute;

// Trims white space scalar by scalar, so multi-byte Unicode spaces are removed as well as ASCII
// ones.
std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const Scalar s = next_scalar(text);
        if (!is_white_space(s.value)) break;
        text.remove_prefix(s.length);
    }
    // Walking back: find where the last scalar starts, then test it.
    while (!text.empty()) {
        // Steps back over at most three continuation bytes (10xxxxxx) to where the last scalar can
        // start, so a run of stray continuation bytes cannot pull the search further back.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
               text.size() - start < 4)
            --start;
        const Scalar s = next_scalar(text.substr(start));
        // If the scalar read from there does not end exactly at the text's end, the bytes are not
        // a well-formed final scalar and trimming stops.
        if (start + s.length != text.size() || !is_white_space(s.value)) break;
        text.remove_suffix(s.length);
    }
    return text;
}

}  // namespace

std::optional<std::uint32_t> parse_hex_color(std::string_view text) {
    text = trim_white_space(text);
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // Exactly six characters must remain after the hashes, so "#fff" and an eight-digit colour
    // with alpha are both refused.
    if (text.size() != 6) return std::nullopt;
    std::uint32_t channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = base::hex_digit(text[2 * i]), low = base::hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        channels[i] = static_cast<std::uint32_t>(high * 16 + low);
    }
    // Red goes into the low byte: "#112233" gives 0x00332211.
    return channels[0] | channels[1] << 8 | channels[2] << 16;
}

base::Result<CaptionColors> caption_colors(std::string_view paper, std::string_view ink) {
    const auto paper_color = parse_hex_color(paper);
    if (!paper_color) return base::fail("bad paper color: " + std::string(paper));
    const auto ink_color = parse_hex_color(ink);
    if (!ink_color) return base::fail("bad ink color: " + std::string(ink));
    return CaptionColors{*paper_color, *ink_color};
}

void paint_caption(const AttributeSetter& set, bool dark, const CaptionColors& colors) {
    set(WindowAttribute::immersive_dark_mode, dark ? 1 : 0);
    set(WindowAttribute::caption_color, colors.paper);
    set(WindowAttribute::text_color, colors.ink);
    set(WindowAttribute::border_color, colors.paper);
}

void release_caption(const AttributeSetter& set, bool dark) {
    set(WindowAttribute::immersive_dark_mode, dark ? 1 : 0);
    set(WindowAttribute::caption_color, platform::kColorDefault);
    set(WindowAttribute::text_color, platform::kColorDefault);
    set(WindowAttribute::border_color, platform::kColorDefault);
}

base::Result<std::optional<std::string>> backdrop_effect(std::string_view kind, bool dark) {
    if (kind == "solid" || kind == "clear") return std::optional<std::string>();
    if (kind == "mica") return std::optional<std::string>(dark ? "micaDark" : "micaLight");
    if (kind == "acrylic") return std::optional<std::string>("acrylic");
    return base::fail("unknown backdrop: " + std::string(kind));
}

std::string_view backdrop_in_effect(std::string_view kind, bool see_through, bool materials) {
    // For example, "mica" without materials gives "solid", while "clear" is kept without materials
    // as long as the screen shows through the window.
    if (kind == "solid" || !see_through) return "solid";
    if (kind != "clear" && !materials) return "solid";
    return kind;
}

}  // namespace lirva::desktop
