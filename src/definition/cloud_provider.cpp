// Only the three settings live in this file: the end-to-end tests build the program once more with
// this file compiled for a test provider on loopback, and its object then stands in for this one.
#include "definition/cloud_provider.h"

namespace lirva::definition::cloud_provider {

std::string_view authorize_url() { return LIRVA_CLOUD_AUTHORIZE_URL; }
std::string_view token_url() { return LIRVA_CLOUD_TOKEN_URL; }
std::string_view client_id() { return LIRVA_CLOUD_CLIENT_ID; }

}  // namespace lirva::definition::cloud_provider
