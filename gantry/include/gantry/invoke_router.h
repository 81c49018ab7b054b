#pragma once
// Sends each page call to its receiver: framework commands ("plugin:module|command") through the
// permission list to their module, every other name to the application's handler.
#include <functional>
#include <string_view>

#include "gantry/app.h"

namespace gantry {

struct ModuleCommand {
    std::string_view module;
    std::string_view command;
};

// Splits "plugin:module|command"; empty for any other name.
std::optional<ModuleCommand> parse_module_command(std::string_view name);

class InvokeRouter {
public:
    using ModuleLookup = std::function<Plugin*(std::string_view module)>;
    InvokeRouter(const Acl& acl, InvokeHandler handler, ModuleLookup modules)
        : acl_(acl), handler_(std::move(handler)), modules_(std::move(modules)) {}

    // Every call is answered: by its receiver now or later, or here with a rejection.
    void route(App& app, Invoke call) const;

private:
    const Acl& acl_;
    InvokeHandler handler_;
    ModuleLookup modules_;
};

}  // namespace gantry
