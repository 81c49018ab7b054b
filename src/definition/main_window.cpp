#include "definition/main_window.h"

namespace lirva::definition {

// Every field is written out, the framework's defaults too, so the whole window reads in one place.
gantry::WindowConfig main_window_config() {
    return {
        .label = std::string(kMainWindowLabel),
        .create = true,
        .url = "index.html",
        .title = "Lirva",
        .width = 1200,
        .height = 800,
        .min_width = 480,
        .min_height = 360,
        .max_width = std::nullopt,
        .max_height = std::nullopt,
        .x = std::nullopt,
        .y = std::nullopt,
        .center = false,
        .resizable = true,
        .maximizable = true,
        .minimizable = true,
        .closable = true,
        .fullscreen = false,
        .maximized = false,
        .focus = true,
        .focusable = true,
        .visible = true,
        .decorations = true,
        // The page paints its own background, or a wash of its paper colour over the backdrop material.
        .transparent = true,
        .shadow = true,
        // Dropped files reach the page as web drag-and-drop events, which its import takes.
        .drag_drop_enabled = false,
        .always_on_top = false,
        .always_on_bottom = false,
        .visible_on_all_workspaces = false,
        .skip_taskbar = false,
        .content_protected = false,
        .theme = std::nullopt,
        .user_agent = std::nullopt,
        .incognito = false,
        .use_https_scheme = false,
        .zoom_hotkeys_enabled = false,
        .browser_extensions_enabled = false,
        .javascript_disabled = false,
        .general_autofill_enabled = true,
        .allow_link_preview = true,
        .hidden_title = false,
        .accept_first_mouse = false,
        .disable_input_accessory_view = false,
    };
}

}  // namespace lirva::definition
