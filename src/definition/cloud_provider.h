#pragma once
// The cloud-storage provider's OAuth settings, set as CMake cache entries (see CMakeLists.txt).
#include <string_view>

namespace lirva::definition::cloud_provider {

std::string_view authorize_url();  // the consent screen, opened in the reader's browser
std::string_view token_url();      // where the page redeems the authorisation code
std::string_view client_id();      // this program's public app key; empty when the build has none

}  // namespace lirva::definition::cloud_provider
