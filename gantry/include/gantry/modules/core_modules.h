#pragma once
// The framework's own command families: app, window, path, event, webview, menu, tray, image, resources.
#include <memory>
#include <string_view>
#include <vector>

#include "gantry/app.h"

namespace gantry::modules {

// What "plugin:app|gantry_version" answers.
inline constexpr std::string_view gantry_version = "1.0.0";

std::vector<std::unique_ptr<Plugin>> core_modules();

}  // namespace gantry::modules
