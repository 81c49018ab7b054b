/*
 * Checks the page's permission grant. The capability list must be just "default". The ACL must
 * hold exactly the 95 commands named in kExpectedGrants, each written as "plugin:module|name" and
 * limited to the window "main" with no webviews. Parameterized suites then show that command names
 * and window labels must match exactly, with no prefix, case change or blank accepted.
 */
#include "definition/page_permissions.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace lirva::definition {
namespace {

// The grant, module by module, as the page may use it.
const std::vector<std::pair<std::string, std::string>> kExpectedGrants = {
    {"app",
     "bundle_type identifier name register_listener remove_listener supports_multiple_windows gantry_version "
     "version"},
    {"dialog", "message open save"},
    {"event", "emit emit_to listen unlisten"},
    {"image", "from_bytes from_path new rgba size"},
    {"menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
     "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
     "set_as_windows_menu_for_nsapp "
     "set_checked set_enabled set_icon set_text text"},
    {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
    {"resources", "close"},
    {"tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
     "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible"},
    {"webview", "get_all_webviews internal_toggle_devtools webview_position webview_size"},
    {"window",
     "activity_name available_monitors current_monitor cursor_position get_all_windows inner_position "
     "inner_size "
     "internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled is_focused is_fullscreen "
     "is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible monitor_from_point "
     "outer_position outer_size primary_monitor scale_factor scene_identifier theme title"},
};

// Splits each module's list on whitespace, turning for example "dialog" and "open" into
// "plugin:dialog|open". Adjacent string literals in the table are joined, so every piece except
// the last must end with a space or two names would fuse. The set drops duplicates, so a name
// listed twice would make the count below fall short of 95.
std::set<std::string> expected_commands() {
    std::set<std::string> commands;
    for (const auto& [module, names] : kExpectedGrants) {
        std::istringstream words(names);
        for (std::string name; words >> name;) commands.insert("plugin:" + module + "|" + name);
    }
    return commands;
}

TEST(PagePermissions, CapabilityIsDefaultOnly) {
    EXPECT_EQ(page_capabilities(), std::vector<std::string>{"default"});
}

// There are three views of the grant: the raw list from allowed_page_commands, that list as a set,
// and the ACL's keys. A count of 95 together with equal sets means the raw list has no duplicates.
TEST(PagePermissions, AclHoldsExactlyTheNinetyFiveGrantedCommands) {
    const auto expected = expected_commands();
    ASSERT_EQ(expected.size(), 95u);
    const auto listed = allowed_page_commands();
    EXPECT_EQ(listed.size(), 95u);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
    std::set<std::string> in_acl;
    for (const auto& [name, entry] : page_acl().allowed) in_acl.insert(name);
    EXPECT_EQ(in_acl, expected);
}

TEST(PagePermissions, EveryEntryIsForTheMainWindowOnly) {
    for (const auto& [name, entry] : page_acl().allowed) {
        // Each entry must name exactly one window, "main", and no webview.
        ASSERT_EQ(entry.windows.size(), 1u) << name;
        EXPECT_EQ(entry.windows[0].text(), "main") << name;
        EXPECT_TRUE(entry.webviews.empty()) << name;
    }
}

class RefusedCommand : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedCommand, IsRefusedForMain) { EXPECT_FALSE(page_acl().allows(GetParam(), "main")); }

// Commands outside the grant must be refused even when they sit in a granted module, such as
// window set_title or dialog confirm. The same goes for whole modules such as updater,
// window-state and log.
INSTANTIATE_TEST_SUITE_P(
    NotGranted, RefusedCommand,
    ::testing::Values("plugin:window|set_title", "plugin:updater|check",
                      "plugin:updater|download_and_install", "plugin:window-state|save_window_state",
                      "plugin:window-state|restore_state", "plugin:log|log", "plugin:window|close",
                      "plugin:window|set_size", "plugin:window|start_dragging", "plugin:app|app_hide",
                      "plugin:app|default_window_icon", "plugin:webview|create_webview_window",
                      "plugin:webview|set_webview_zoom", "plugin:dialog|confirm", "plugin:dialog|ask",
                      // Exact names only: no shell command, no other case, no stray blank, no prefix.
                      "set_window_title", "plugin:window|Title", "plugin:window|title ", "window|title",
                      "plugin:window|", "plugin:window|title|x", ""));

struct LabelCase {
    const char* label;
    bool allowed;
};

// This overload gives failure output the label in quotes plus the expected result.
void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << '"' << c.label << "\" " << (c.allowed ? "allowed" : "refused");
}

class TitleForLabel : public ::testing::TestWithParam<LabelCase> {};

// plugin:window|title is granted, so the window label alone decides the answer.
TEST_P(TitleForLabel, AllowedOnlyForMain) {
    EXPECT_EQ(page_acl().allows("plugin:window|title", GetParam().label), GetParam().allowed)
        << GetParam().label;
}

// Only the exact label "main" is allowed. A case change, a suffix, a shorter name, a leading
// blank, another label or the empty string is refused.
INSTANTIATE_TEST_SUITE_P(Labels, TitleForLabel,
                         ::testing::Values(LabelCase{"main", true}, LabelCase{"Main", false},
                                           LabelCase{"main2", false}, LabelCase{"mai", false},
                                           LabelCase{" main", false}, LabelCase{"other", false},
                                           LabelCase{"", false}));

}  // namespace
}  // namespace lirva::definition
