/*
 * Supplies the default window icon from a compiled-in table of 16 by 16 RGBA pixels.
 */
#include "definition/window_icon.h"

#include <array>
#include <cstdint>

namespace lirva::definition {
namespace {

constexpr std::uint32_t kSide = 16;
// 16 × 16 × 4 = 1024 bytes; extra table entries fail to compile, and missing ones are zero-filled.
constexpr std::size_t kBytes = kSide * kSide * 4;
constexpr std::array<std::uint8_t, kBytes> kPixels = {
#include "definition/window_icon_pixels.inc"
};

}  // namespace

gantry::Icon default_window_icon() { return {kSide, kSide, {kPixels.begin(), kPixels.end()}}; }

}  // namespace lirva::definition
