#pragma once
// The application definition as the framework takes it: identity, windows, security, module settings,
// permissions, icon, page files and the script interface.
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "gantry/assets.h"

namespace gantry {

struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre, build;
    static base::Result<Version> parse(std::string_view text);  // semantic version 2.0
    std::string to_string() const;
    // Semantic-version precedence: build metadata is ignored, a pre-release sorts before its release.
    std::strong_ordering precedence(const Version& other) const;
};

enum class Theme { Light, Dark };

// One window of the definition. Fields left unset take the framework's defaults.
struct WindowConfig {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";
    std::string title = "gantry app";
    double width = 800, height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;
    bool center = false;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool fullscreen = false, maximized = false;
    bool focus = true, focusable = true;
    bool visible = true;
    bool decorations = true;
    bool transparent = false;
    bool shadow = true;
    bool drag_drop_enabled = true;
    bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    std::optional<Theme> theme;
    std::optional<std::string> user_agent;
    bool incognito = false;
    bool use_https_scheme = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool javascript_disabled = false;
    bool general_autofill_enabled = true;
    bool allow_link_preview = true;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    bool disable_input_accessory_view = false;
};

struct PackageInfo {
    std::string name;
    Version version;
    std::string authors;
    std::string description;
    std::string crate_name;  // the short name
};

// A compiled window-label pattern in glob syntax ("*", "?", "[…]").
class GlobPattern {
  public:
    static base::Result<GlobPattern> compile(std::string pattern);
    bool matches(std::string_view label) const;
    const std::string& text() const { return pattern_; }

  private:
    explicit GlobPattern(std::string p) : pattern_(std::move(p)) {}
    std::string pattern_;
};

struct AllowedCommand {
    std::vector<GlobPattern> windows;
    std::vector<GlobPattern> webviews;
};

// Framework commands ("plugin:module|command") that the page may call, resolved at build time.
struct Acl {
    std::map<std::string, AllowedCommand, std::less<>> allowed;
    bool allows(std::string_view command, std::string_view window_label) const;
};

struct Icon {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // 8-bit RGBA, rows top to bottom
};

struct Context {
    std::string product_name;
    Version version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    std::string csp;
    std::vector<std::string> capabilities;
    std::vector<std::string> bundle_icons;
    nlohmann::ordered_json plugins = nlohmann::ordered_json::object();
    PackageInfo package;
    Acl acl;
    Icon default_window_icon;
    std::shared_ptr<const Assets> assets;
    // Scripts put into every page at document start, after the framework's own internals.
    std::vector<std::string> script_interface;
};

}  // namespace gantry
