/*
 * Collects plugins, a setup hook, window event listeners, an invoke handler and an automation
 * switch into parts_ through chained calls that each return the builder; build then moves those
 * parts into build_backend_app, so the builder holds nothing afterwards.
 */
#include <algorithm>

#include "gantry/app.h"
#include "gantry/backend.h"
#include "gantry/process.h"

namespace gantry {

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    parts_.plugins.push_back(std::move(plugin));
    return *this;
}
Builder& Builder::setup(SetupHook hook) {
    parts_.setup = std::move(hook);
    return *this;
}
Builder& Builder::on_window_event(WindowEventListener listener) {
    parts_.listeners.push_back(std::move(listener));
    return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
    parts_.invoke = std::move(handler);
    return *this;
}
Builder& Builder::allow_automation(bool allowed) {
    parts_.automation_allowed = allowed;
    return *this;
}

base::Result<std::unique_ptr<App>> Builder::build(Context context) {
    const auto args = process_args();
    // Automation is on only when the builder allows it and "--automation" is among the process
    // arguments.
    const bool automation =
        parts_.automation_allowed && std::find(args.begin(), args.end(), "--automation") != args.end();
    return build_backend_app(std::move(context), std::move(parts_), automation);
}

}  // namespace gantry
