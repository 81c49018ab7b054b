// Only the update endpoint's host and key live in this file: the end-to-end tests build the program once
// more with this file compiled for a release server on loopback and a key made for that build, and its
// object then stands in for this one.
#include "definition/deployment.h"

namespace lirva::definition::deployment {

std::string_view download_host() { return LIRVA_DOWNLOAD_HOST; }
std::string_view updater_pubkey() { return LIRVA_UPDATER_PUBKEY; }

}  // namespace lirva::definition::deployment
