#pragma once
// The maker's release manifest: the published version, its notes and the installer of each platform.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "gantry/context.h"

namespace gantry::updater {

struct PlatformEntry {
    std::string url;
    std::string signature;  // base64 of the minisign signature file
};

struct ReleaseManifest {
    std::string version_text;
    Version version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::map<std::string, PlatformEntry, std::less<>> platforms;
    std::optional<PlatformEntry> single;  // top-level url and signature

    static base::Result<ReleaseManifest> parse(std::string_view json);
    // The first of `keys` with an entry; a manifest for a single platform serves every key.
    base::Result<PlatformEntry> entry_for(const std::vector<std::string>& keys) const;
};

}  // namespace gantry::updater
