#pragma once
// Fitting a saved window geometry to the monitors present now. A saved file can hold any size (a
// hostile or stale one, or one from a larger screen): restored as it is, a huge size makes the
// toolkit refuse the window or leaves one the user cannot reach.
#include <optional>
#include <vector>

#include "window_record.h"

namespace gantry::modules {

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Monitor {
    Area bounds;
    Area work_area;  // the bounds without panels and docks
};

struct FittedGeometry {
    int width = 0, height = 0;
    std::optional<Area> position;  // only x and y are used; none when the saved place is on no monitor
};

struct MinimumSize {
    int width = 0, height = 0;
};

// The record's windowed size clamped to the work area of the monitor it was on (the first monitor
// when its place is on none), never below the minimum; its place kept inside that work area. Nothing
// when there is no monitor or no saved size: the window keeps the size its definition gives.
std::optional<FittedGeometry> fit_geometry(const WindowRecord& record, const std::vector<Monitor>& monitors,
                                           MinimumSize minimum);

}  // namespace gantry::modules
