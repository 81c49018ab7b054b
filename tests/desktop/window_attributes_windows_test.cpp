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

// Wine accepts every attribute on a real window; Windows 10 would refuse the colours, which the
// caption's rules already drop.
TEST_F(RealWindow, EveryCaptionCallReachesTheWindowManagerInOrder) {
    std::vector<WindowAttribute> made;
    const AttributeSetter set = [&](WindowAttribute attribute, std::uint32_t value) {
        made.push_back(attribute);
        auto result = platform::set_window_attribute(window, attribute, value);
        EXPECT_TRUE(result) << static_cast<int>(attribute) << ": " << result.error().code;
    };
    paint_caption(set, true, *caption_colors("#1f1f23", "#e8e6e3"));
    release_caption(set, false);
    using A = WindowAttribute;
    EXPECT_EQ(made,
              (std::vector<A>{A::immersive_dark_mode, A::caption_color, A::text_color, A::border_color,
                              A::immersive_dark_mode, A::caption_color, A::text_color, A::border_color}));
}

}  // namespace
}  // namespace lirva::desktop
