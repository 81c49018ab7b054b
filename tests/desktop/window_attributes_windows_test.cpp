#include <gtest/gtest.h>
#include <windows.h>

#include "desktop/caption.h"

namespace lirva::desktop {
namespace {

using platform::WindowAttribute;

// A real top-level window of this process, destroyed at the end.
class RealWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        window = ::CreateWindowExW(0, L"STATIC", L"Lirva", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                   400, 300, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { ::DestroyWindow(window); }
    HWND window = nullptr;
};

TEST_F(RealWindow, TheDarkFlagReachesTheWindowManager) {
    EXPECT_TRUE(platform::set_window_attribute(window, WindowAttribute::immersive_dark_mode, 1));
    EXPECT_TRUE(platform::set_window_attribute(window, WindowAttribute::immersive_dark_mode, 0));
}

TEST_F(RealWindow, EveryCaptionCallIsMadeWhateverTheSystemAnswers) {
    std::vector<WindowAttribute> made;
    const AttributeSetter set = [&](WindowAttribute attribute, std::uint32_t value) {
        made.push_back(attribute);
        (void)platform::set_window_attribute(window, attribute, value);
    };
    paint_caption(set, true, *caption_colors("#1f1f23", "#e8e6e3"));
    release_caption(set, false);
    EXPECT_EQ(made.size(), 8u);
}

TEST(WindowAttributes, ANonWindowFailsWithTheSystemsCode) {
    auto set = platform::set_window_attribute(nullptr, WindowAttribute::caption_color, 0);
    ASSERT_FALSE(set);
    EXPECT_NE(set.error().code, 0);
}

}  // namespace
}  // namespace lirva::desktop
