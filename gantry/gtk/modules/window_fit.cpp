/*
 * Fits a saved window geometry to the monitors present now. The first monitor whose bounds overlap
 * the saved windowed rectangle supplies the work area. The size is clamped into that area, never
 * below the minimum, and the start is clamped so the window stays inside. When no monitor
 * overlaps, the first monitor's work area still limits the size, but no position is given.
 */
#include "window_fit.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace gantry::modules {
namespace {

// Sums of saved values can pass the range of int, so overlap is computed in 64 bits.
bool overlaps(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height, const Area& area) {
    // Half-open test: two rectangles that only touch at an edge do not overlap.
    return x < std::int64_t{area.x} + area.width && std::int64_t{area.x} < x + width &&
           y < std::int64_t{area.y} + area.height && std::int64_t{area.y} < y + height;
}

const Monitor* monitor_under(const WindowRecord& r, const std::vector<Monitor>& monitors) {
    // When the rectangle spans several monitors, the first in list order wins.
    for (const auto& monitor : monitors)
        if (overlaps(r.prev_x, r.prev_y, r.width, r.height, monitor.bounds)) return &monitor;
    return nullptr;
}

int fit_length(std::uint32_t saved, int minimum, int available) {
    // The minimum wins over a smaller work area: saved 3000, minimum 400 and available 300 give
    // upper 400, so clamp(3000, 400, 400) is 400.
    const std::int64_t upper = std::max(minimum, available);
    return int(std::clamp<std::int64_t>(saved, minimum, upper));
}

int fit_start(int saved, int length, int area_start, int area_length) {
    // Keeps the far edge inside the area: saved 1800, length 800 and area 0..1920 give clamp(1800,
    // 0, 1120), which is 1120. A window longer than the area is pinned to the area's start.
    return std::clamp(saved, area_start, std::max(area_start, area_start + area_length - length));
}

}  // namespace

std::optional<FittedGeometry> fit_geometry(const WindowRecord& r, const std::vector<Monitor>& monitors,
                                           MinimumSize minimum) {
    if (r.width == 0 || r.height == 0 || monitors.empty()) return std::nullopt;
    const Monitor* under = monitor_under(r, monitors);
    const Area& work = (under ? *under : monitors.front()).work_area;
    FittedGeometry fitted;
    fitted.width = fit_length(r.width, minimum.width, work.width);
    fitted.height = fit_length(r.height, minimum.height, work.height);
    if (under)
        fitted.position = Area{fit_start(r.prev_x, fitted.width, work.x, work.width),
                               fit_start(r.prev_y, fitted.height, work.y, work.height), 0, 0};
    return fitted;
}

}  // namespace gantry::modules
