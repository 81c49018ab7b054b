/*
 * Builds the application's gantry::Context from one helper per part: version, windows, page policy
 * and permissions, icons, module settings, package info, window icon, assets and the script
 * interfaces given to pages. package_info reuses the version already stored in the context, so its
 * step has to follow the version's.
 */
#include "definition/app_definition.h"

#include "definition/cloud_sign_in_script.h"
#include "definition/main_window.h"
#include "definition/module_settings.h"
#include "definition/page_permissions.h"
#include "definition/security_policy.h"
#include "definition/window_icon.h"
#include "base/panic.h"
#include "gantry/scripts.h"

namespace lirva::definition {
namespace {

gantry::Version app_version() {
    auto version = gantry::Version::parse("2.12.1151");
    // The version text is fixed, so a parse failure is a build mistake and stops the program at
    // once.
    if (!version) base::panic("application version does not parse: " + version.error().message);
    return *version;
}

std::vector<std::string> bundle_icons() {
    return {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
            "icons/icon.ico"};
}

gantry::PackageInfo package_info(gantry::Version version) {
    return {"Lirva", std::move(version), "quillwrent", "Lirva \u2014 a typographic ebook reader", "lirva"};
}

std::vector<std::string> script_interface() {
    namespace scripts = gantry::scripts;
    // The gantry interfaces come first, and the app's own cloud sign-in script comes last.
    return {scripts::core_interface(), scripts::dialog_interface(), scripts::log_interface(),
            scripts::updater_interface(), scripts::window_state_interface(), cloud_sign_in_script()};
}

}  // namespace

// Assembled in a fixed order, so that the first failing step is always the same one.
gantry::Context app_definition(std::shared_ptr<const gantry::Assets> assets) {
    gantry::Context context;
    context.product_name = "Lirva";
    context.version = app_version();
    context.identifier = "com.quillwrent.lirva";
    context.windows = {main_window_config()};
    context.csp = page_policy();
    context.capabilities = page_capabilities();
    context.bundle_icons = bundle_icons();
    context.plugins = module_settings();
    // Reads context.version, which has to be set before this step.
    context.package = package_info(context.version);
    context.acl = page_acl();
    context.default_window_icon = default_window_icon();
    context.assets = std::move(assets);
    context.script_interface = script_interface();
    return context;
}

}  // namespace lirva::definition
