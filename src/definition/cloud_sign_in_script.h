#pragma once
#include <string>

namespace lirva::definition {

// Put into the page at document start: window.__LIRVA_CLOUD_PROVIDER__, a frozen object with the
// provider's `authorizeUrl`, `tokenUrl` and `clientId`, from which the page's sign-in starts.
std::string cloud_sign_in_script();

}  // namespace lirva::definition
