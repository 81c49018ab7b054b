#pragma once
// The update module's updater: asks the maker's endpoints for a release manifest, and downloads,
// verifies and hands over to the installer of a newer build.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.h"
#include "gantry/context.h"
#include "gantry/updater/settings.h"

namespace gantry::updater {

// A newer build found by a check.
struct Update {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string download_url;
    std::string signature;
};

// What the updater knows of the running program.
struct ProgramInfo {
    Version version;
    std::vector<std::string> args;  // the command line without the program path
    // The installer kind the program was delivered with ("deb", "nsis", "msi"), "" when unmarked.
    std::string bundle_type;
    // Requested when the program ends; a transfer under way then gives up.
    std::stop_token ending;
};

// Replacements for what an automated test cannot use; only automation builds set them.
struct TestSeams {
    std::filesystem::path trust_anchors;           // certificate authorities trusted instead of the system's
    std::filesystem::path privileged_installer;    // started in place of the system's privilege helper
    std::optional<std::uint64_t> installer_limit;  // bytes, in place of the build's bound on an installer
};

class Updater {
  public:
    // Fails with "Updater does not have any endpoints set." when there is nothing to ask.
    static base::Result<Updater> build(UpdaterSettings settings, ProgramInfo program, TestSeams seams,
                                       std::function<void()> end_program);

    // A newer build than the running one, nothing when there is none, or the failure's text.
    base::Result<std::optional<Update>> check() const;
    // Streams the installer into a private folder, verifies its signature and hands over to it; on
    // success the installer has been started and the program is ending. An installer larger than the
    // build's bound (1 GiB unless set otherwise) is refused as soon as it passes it.
    base::Result<void> download_and_install(const Update& update) const;

    // Platform keys in the order they are looked up in a manifest.
    std::vector<std::string> platform_keys() const;

  private:
    Updater(UpdaterSettings settings, ProgramInfo program, TestSeams seams,
            std::function<void()> end_program);
    UpdaterSettings settings_;
    ProgramInfo program_;
    TestSeams seams_;
    std::function<void()> end_program_;
};

}  // namespace gantry::updater
