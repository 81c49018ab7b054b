// Program updates, through the framework's update module.
#include <nlohmann/json.hpp>

#include "lib/commands/bodies.h"
#include "lib/commands/command.h"
#include "lib/updates.h"

namespace lirva::commands {
namespace {

std::string update_info(const gantry::updater::Update& update) {
    nlohmann::ordered_json info = nlohmann::ordered_json::object();
    info["version"] = update.version;
    info["notes"] = update.notes.value_or("");
    return info.dump();
}

}  // namespace

void check_update(gantry::App& app, gantry::Invoke& call) {
    auto updater = app_updater(app);
    if (!updater) return call.responder.reject_text(updater.error().message);
    auto found = updater->check();
    if (!found) return call.responder.reject_text(found.error().message);
    if (!*found) return call.responder.resolve(nullptr);
    call.responder.resolve_raw(update_info(**found));
}

void install_update(gantry::App& app, gantry::Invoke& call) {
    auto updater = app_updater(app);
    if (!updater) return call.responder.reject_text(updater.error().message);
    auto found = updater->check();
    if (!found) return call.responder.reject_text(found.error().message);
    if (!*found) return call.responder.reject_text("no update to install");
    if (auto installed = updater->download_and_install(**found); !installed)
        return call.responder.reject_text(installed.error().message);
    // The installer has taken over and the program is ending: the page's call stays open until the
    // process is gone, so this copy of its answer channel is never released.
    new gantry::Responder(call.responder);
}

}  // namespace lirva::commands
