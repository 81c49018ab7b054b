/*
 * Builds the list of built-in plugins: the four families this platform implements, then one
 * refusing module for each of the five it lacks.
 */
#include "gantry/modules/core_modules.h"

#include "core_families.h"

namespace gantry::modules {

std::vector<std::unique_ptr<Plugin>> core_modules() {
    std::vector<std::unique_ptr<Plugin>> modules;
    modules.push_back(app_module());
    modules.push_back(window_module());
    modules.push_back(path_module());
    modules.push_back(event_module());
    for (const char* name : {"webview", "menu", "tray", "image", "resources"})
        modules.push_back(unsupported_module(name));
    return modules;
}

}  // namespace gantry::modules
