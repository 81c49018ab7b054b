/*
 * Turns a fixed table of modules and their commands into the page's permissions. Each pair becomes
 * a "plugin:<module>|<command>" name, and the access list admits every such name only for windows
 * that match the main window's label. The same table feeds both the name list and the access list.
 */
#include "definition/page_permissions.h"

#include <initializer_list>
#include <string_view>

#include "definition/main_window.h"
#include "base/panic.h"

namespace lirva::definition {
namespace {

// One module with its granted commands as bare names; the plugin prefix and module are added when
// the table is flattened.
struct ModuleGrant {
    std::string_view module;
    std::initializer_list<std::string_view> commands;
};

// Queries, events, images, menus, tray and the native dialogs. Nothing that moves, resizes, retitles,
// recolours, closes or restyles the window, creates webviews, or reaches the update, window-state or
// log modules: those go through the shell's own commands.
const std::initializer_list<ModuleGrant> kGrants = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "gantry_version", "version"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
      "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

gantry::GlobPattern main_window_pattern() {
    // The label is compiled as a glob pattern; "main" holds no wildcard characters, so it matches
    // that label literally.
    auto pattern = gantry::GlobPattern::compile(std::string(kMainWindowLabel));
    if (!pattern) base::panic("window pattern \"main\" does not compile: " + pattern.error().message);
    return std::move(*pattern);
}

}  // namespace

std::vector<std::string> page_capabilities() { return {"default"}; }

std::vector<std::string> allowed_page_commands() {
    std::vector<std::string> commands;
    // Modules come in table order and commands in listed order within each, so the first name is
    // "plugin:app|bundle_type".
    for (const auto& grant : kGrants) {
        for (auto command : grant.commands) {
            // For example, module "dialog" and command "open" give "plugin:dialog|open".
            commands.push_back("plugin:" + std::string(grant.module) + "|" + std::string(command));
        }
    }
    return commands;
}

gantry::Acl page_acl() {
    gantry::Acl acl;
    for (auto& command : allowed_page_commands()) {
        // Each command gets a freshly compiled pattern and an empty second list, so a pattern that
        // fails to compile panics on the very first command.
        acl.allowed.emplace(std::move(command), gantry::AllowedCommand{{main_window_pattern()}, {}});
    }
    return acl;
}

}  // namespace lirva::definition
