/*
 * Builds the framework's per-module JSON settings: one update endpoint on the download host, the
 * updater's public key and a passive install mode on Windows.
 */
#include "definition/module_settings.h"

#include <string>

#include "definition/deployment.h"

namespace lirva::definition {

nlohmann::ordered_json module_settings() {
    nlohmann::ordered_json updater = nlohmann::ordered_json::object();
    updater["endpoints"] = nlohmann::ordered_json::array(
        {"https://" + std::string(deployment::download_host()) + "/latest.json"});
    updater["pubkey"] = std::string(deployment::updater_pubkey());
    // The installer shows only its progress and asks the reader nothing.
    updater["windows"] = nlohmann::ordered_json::object({{"installMode", "passive"}});
    nlohmann::ordered_json settings = nlohmann::ordered_json::object();
    settings["updater"] = std::move(updater);
    return settings;
}

}  // namespace lirva::definition
