#pragma once
// The current user's application-data folders, as the system names them.
#include <filesystem>

#include "base/result.h"

namespace lirva::platform {

enum class KnownFolder {
    local_app_data,    // Windows FOLDERID_LocalAppData; here the XDG data folder
    roaming_app_data,  // Windows FOLDERID_RoamingAppData; here the XDG config folder
};

// Neither created nor tested for existence. Fails when the system cannot name the folder.
base::Result<std::filesystem::path> known_folder(KnownFolder folder);

}  // namespace lirva::platform
