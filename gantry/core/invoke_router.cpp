/*
 * Sends each invoke to its handler. Names of the form plugin:module|command are checked against
 * the ACL for the calling window and then passed to the module found by name; anything else goes
 * to the general handler. Every miss is rejected with a text message.
 */
#include "gantry/invoke_router.h"

namespace gantry {

// "plugin:dialog|open" yields module "dialog" and command "open"; both views point into name.
std::optional<ModuleCommand> parse_module_command(std::string_view name) {
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    auto bar = name.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    return ModuleCommand{name.substr(0, bar), name.substr(bar + 1)};
}

void InvokeRouter::route(App& app, Invoke call) const {
    // The string is owned here, so the views parsed from it stay valid while call is passed on.
    const std::string name = call.command;
    if (name.starts_with("plugin:")) {
        if (!acl_.allows(name, call.window_label)) {
            call.responder.reject_text("Command " + name + " not allowed by ACL");
            return;
        }
        auto target = parse_module_command(name);
        Plugin* module = target ? modules_(target->module) : nullptr;
        Responder responder = call.responder;
        if (!module || !module->invoke(app, target->command, call)) {
            responder.reject_text("Command " + name + " not found");
        }
        return;
    }
    Responder responder = call.responder;
    if (!handler_ || !handler_(app, call)) responder.reject_text("Command " + name + " not found");
}

}  // namespace gantry
