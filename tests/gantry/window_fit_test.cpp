/*
 * Checks that fit_geometry fits a saved window size and position to the monitors. Each monitor has
 * a full rectangle and a work area, the second rectangle, and the fitted size never passes the
 * work area and never falls below the minimum. The result is empty when there is no monitor or no
 * saved size. The position is left out when the saved spot lies on no monitor.
 */
#include "window_fit.h"

#include <gtest/gtest.h>

namespace gantry::modules {
namespace {

// The work area starts 32 pixels below the top and is 1048 high, so windows clamped here end at
// 1920x1048 placed at 0,32.
const Monitor kLeft{{0, 0, 1920, 1080}, {0, 32, 1920, 1048}};
// This monitor's work area is the whole screen, to the right of the left one.
const Monitor kRight{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}};
const MinimumSize kMinimum{480, 360};

// Sets only the saved size and the last position; the other fields keep their defaults.
WindowRecord saved(std::uint32_t width, std::uint32_t height, int x, int y) {
    WindowRecord r;
    r.width = width;
    r.height = height;
    r.prev_x = x;
    r.prev_y = y;
    return r;
}

TEST(FitGeometry, KeepsWhatFitsAndClampsTheRestToTheWorkArea) {
    struct Case {
        WindowRecord record;
        int width, height;
        std::optional<std::pair<int, int>> position;
    };
    const Case cases[] = {
        {saved(1200, 800, 100, 100), 1200, 800, std::pair{100, 100}},
        {saved(1000, 700, 2000, 50), 1000, 700, std::pair{2000, 50}},
        {saved(100000, 100000, 0, 0), 1920, 1048, std::pair{0, 32}},
        {saved(2147483647, 2147483647, 10, 10), 1920, 1048, std::pair{0, 32}},
        {saved(4294967295u, 4294967295u, -2147483647 - 1, -2147483647 - 1), 1920, 1048, std::pair{0, 32}},
        {saved(1200, 800, 1800, 900), 1200, 800, std::pair{720, 280}},
        {saved(100, 50, 10, 40), 480, 360, std::pair{10, 40}},
        {saved(1200, 800, 50000, 50000), 1200, 800, std::nullopt},
        {saved(5000, 5000, 50000, 50000), 1920, 1048, std::nullopt},
    };
    for (const Case& c : cases) {
        auto fitted = fit_geometry(c.record, {kLeft, kRight}, kMinimum);
        ASSERT_TRUE(fitted) << c.record.width;
        EXPECT_EQ(std::pair(fitted->width, fitted->height), std::pair(c.width, c.height)) << c.record.width;
        std::optional<std::pair<int, int>> position;
        if (fitted->position) position = std::pair{fitted->position->x, fitted->position->y};
        EXPECT_EQ(position, c.position) << c.record.width << " at " << c.record.prev_x;
    }
}

TEST(FitGeometry, NoMonitorOrNoSavedSizeKeepsTheDefinitionsSize) {
    // No monitors, or a zero width or height, gives no result, so the window keeps its size from
    // the definitions.
    EXPECT_FALSE(fit_geometry(saved(1200, 800, 0, 0), {}, kMinimum));
    EXPECT_FALSE(fit_geometry(saved(0, 800, 0, 0), {kLeft}, kMinimum));
    EXPECT_FALSE(fit_geometry(saved(1200, 0, 0, 0), {kLeft}, kMinimum));
}

TEST(FitGeometry, AWorkAreaSmallerThanTheMinimumGivesTheMinimum) {
    // A 400x300 work area is smaller than the 480x360 minimum, so the minimum wins and the window
    // sits at the work area's origin.
    const Monitor tiny{{0, 0, 400, 300}, {0, 0, 400, 300}};
    auto fitted = fit_geometry(saved(100000, 100000, 0, 0), {tiny}, kMinimum);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(std::pair(fitted->width, fitted->height), std::pair(480, 360));
    EXPECT_EQ(std::pair(fitted->position->x, fitted->position->y), std::pair(0, 0));
}

}  // namespace
}  // namespace gantry::modules
