#pragma once
// The update module's settings record, read from the definition's module settings under "updater".
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/result.h"

namespace gantry::updater {

enum class InstallMode { Passive, BasicUi, Quiet };

struct WindowsSettings {
    InstallMode install_mode = InstallMode::Passive;
    std::vector<std::string> installer_args;
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;
    WindowsSettings windows;
    bool dangerous_insecure_transport_protocol = false;
    bool dangerous_accept_invalid_certs = false;
    bool dangerous_accept_invalid_hostnames = false;

    // Keys as written in the definition, or in lower case with hyphens. Fails on a missing or
    // malformed key and on an endpoint that is not HTTPS (unless insecure transport is allowed).
    static base::Result<UpdaterSettings> read(const nlohmann::ordered_json& value);
};

}  // namespace gantry::updater
