/*
 * Builds a document-start script that sets the provider's sign-in settings on window as a frozen
 * object, held in a property that cannot be reassigned.
 */
#include "definition/cloud_sign_in_script.h"

#include <nlohmann/json.hpp>

#include "definition/cloud_provider.h"

namespace lirva::definition {

std::string cloud_sign_in_script() {
    // ordered_json writes the three keys in the order listed here.
    nlohmann::ordered_json settings = {
        {"authorizeUrl", std::string(cloud_provider::authorize_url())},
        {"tokenUrl", std::string(cloud_provider::token_url())},
        {"clientId", std::string(cloud_provider::client_id())},
    };
    return "Object.defineProperty(window, '__LIRVA_CLOUD_PROVIDER__', {value: Object.freeze(" +
           settings.dump() + ")});";
}

}  // namespace lirva::definition
