/*
 * Checks main_window_config field by field. One test covers identity, size and the optionals left
 * unset. A parameterized suite covers the boolean flags: each row pairs a flag's name with a
 * pointer to its member, so a single test body can read every flag.
 */
#include "definition/main_window.h"

#include <gtest/gtest.h>

namespace lirva::definition {
namespace {

TEST(MainWindow, IdentityAndSize) {
    // The config is built fresh in each test, so nothing carries over between checks.
    const auto w = main_window_config();
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Lirva");
    EXPECT_EQ(w.width, 1200);
    EXPECT_EQ(w.height, 800);
    EXPECT_EQ(w.min_width, 480);
    EXPECT_EQ(w.min_height, 360);
    EXPECT_FALSE(w.max_width.has_value());
    EXPECT_FALSE(w.max_height.has_value());
    // No position and no centring: the system, or the saved window state, places it.
    EXPECT_FALSE(w.x.has_value());
    EXPECT_FALSE(w.y.has_value());
    EXPECT_FALSE(w.center);
    EXPECT_FALSE(w.theme.has_value());
    EXPECT_FALSE(w.user_agent.has_value());
}

// field is a pointer to a bool member of gantry::WindowConfig, and w.*field reads that member from
// any config.
struct Flag {
    const char* name;
    bool gantry::WindowConfig::*field;
    bool expected;
};

// googletest finds this overload by argument-dependent lookup and uses it to print a parameter in
// failure output, instead of dumping raw bytes.
void PrintTo(const Flag& flag, std::ostream* out) {
    *out << flag.name << " = " << std::boolalpha << flag.expected;
}

class MainWindowFlag : public ::testing::TestWithParam<Flag> {};

TEST_P(MainWindowFlag, HasItsValue) {
    const auto w = main_window_config();
    // The flag's name is streamed so a failure says which flag went wrong.
    EXPECT_EQ(w.*GetParam().field, GetParam().expected) << GetParam().name;
}

using W = gantry::WindowConfig;
// The last lambda names each instance after its flag, for example
// Flags/MainWindowFlag.HasItsValue/resizable. googletest rejects duplicate or non-alphanumeric
// test names, so each name in this list must stay unique and keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Flags, MainWindowFlag,
    ::testing::Values(Flag{"resizable", &W::resizable, true}, Flag{"maximizable", &W::maximizable, true},
                      Flag{"minimizable", &W::minimizable, true}, Flag{"closable", &W::closable, true},
                      Flag{"fullscreen", &W::fullscreen, false}, Flag{"maximized", &W::maximized, false},
                      Flag{"focus", &W::focus, true}, Flag{"focusable", &W::focusable, true},
                      Flag{"visible", &W::visible, true}, Flag{"decorations", &W::decorations, true},
                      Flag{"transparent", &W::transparent, true}, Flag{"shadow", &W::shadow, true},
                      Flag{"drag_drop_enabled", &W::drag_drop_enabled, false},
                      Flag{"always_on_top", &W::always_on_top, false},
                      Flag{"always_on_bottom", &W::always_on_bottom, false},
                      Flag{"visible_on_all_workspaces", &W::visible_on_all_workspaces, false},
                      Flag{"skip_taskbar", &W::skip_taskbar, false},
                      Flag{"content_protected", &W::content_protected, false},
                      Flag{"incognito", &W::incognito, false},
                      Flag{"use_https_scheme", &W::use_https_scheme, false},
                      Flag{"zoom_hotkeys_enabled", &W::zoom_hotkeys_enabled, false},
                      Flag{"browser_extensions_enabled", &W::browser_extensions_enabled, false},
                      Flag{"javascript_disabled", &W::javascript_disabled, false},
                      Flag{"general_autofill_enabled", &W::general_autofill_enabled, true},
                      Flag{"allow_link_preview", &W::allow_link_preview, true},
                      Flag{"hidden_title", &W::hidden_title, false},
                      Flag{"accept_first_mouse", &W::accept_first_mouse, false},
                      Flag{"disable_input_accessory_view", &W::disable_input_accessory_view, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lirva::definition
