/*
 * Reads the updater's settings from a JSON object into UpdaterSettings. Each lookup tries the
 * camel-case key first and then its hyphenated form. Each typed helper turns a wrong type into an
 * `invalid type` error that names the key. read_into fills the three dangerous flags, the
 * endpoints, the required pubkey and the optional windows block in that order, and stops at the
 * first error. read then rejects any endpoint that is not https unless insecure transport is
 * allowed.
 */
#include "gantry/updater/settings.h"

#include <algorithm>
#include <cctype>

namespace gantry::updater {
namespace {

using Json = nlohmann::ordered_json;

// A key of more than one word may also be written in lower case with hyphens ("install-mode").
std::string hyphenated(std::string_view camel) {
    std::string out;
    for (char c : camel) {
        // Each capital becomes a hyphen plus its lower case, so "installerArgs" gives
        // "installer-args". A key with no capitals comes back unchanged, and the second lookup
        // then repeats the first.
        if (std::isupper(static_cast<unsigned char>(c))) {
            out += '-';
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
    }
    return out;
}

const Json* field(const Json& object, std::string_view key) {
    // When an object holds both spellings, the camel-case one wins.
    if (auto it = object.find(std::string(key)); it != object.end()) return &*it;
    if (auto it = object.find(hyphenated(key)); it != object.end()) return &*it;
    return nullptr;
}

base::Error invalid(std::string_view key, std::string_view expected) {
    return {"invalid type for `" + std::string(key) + "`, expected " + std::string(expected)};
}

base::Result<bool> flag(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    // An absent flag counts as false.
    if (!value) return false;
    if (!value->is_boolean()) return tl::unexpected(invalid(key, "a boolean"));
    return value->get<bool>();
}

base::Result<std::vector<std::string>> texts(const Json* value, std::string_view key) {
    std::vector<std::string> out;
    if (!value) return out;
    if (!value->is_array()) return tl::unexpected(invalid(key, "a sequence of strings"));
    for (const auto& item : *value) {
        if (!item.is_string()) return tl::unexpected(invalid(key, "a sequence of strings"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

base::Result<InstallMode> install_mode(const Json* value) {
    // A missing `installMode` means Passive.
    if (!value) return InstallMode::Passive;
    // A non-string value is treated as empty text, so it ends in the unknown-variant error instead
    // of a type error.
    const std::string text = value->is_string() ? value->get<std::string>() : "";
    if (text == "passive") return InstallMode::Passive;
    if (text == "basicUi") return InstallMode::BasicUi;
    if (text == "quiet") return InstallMode::Quiet;
    return base::fail("unknown variant for `installMode`, expected one of `basicUi`, `quiet`, `passive`");
}

base::Result<WindowsSettings> windows_settings(const Json* value) {
    WindowsSettings windows;
    if (!value) return windows;
    if (!value->is_object()) return tl::unexpected(invalid("windows", "an object"));
    auto mode = install_mode(field(*value, "installMode"));
    if (!mode) return tl::unexpected(mode.error());
    auto args = texts(field(*value, "installerArgs"), "installerArgs");
    if (!args) return tl::unexpected(args.error());
    windows.install_mode = *mode;
    windows.installer_args = std::move(*args);
    return windows;
}

bool is_https(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    return url.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

base::Result<void> read_into(UpdaterSettings& s, const Json& object) {
    // Each pair ties a JSON key to the member it sets, so all three flags share one read-and-check
    // path.
    for (auto [key, out] :
         {std::pair{"dangerousInsecureTransportProtocol", &s.dangerous_insecure_transport_protocol},
          std::pair{"dangerousAcceptInvalidCerts", &s.dangerous_accept_invalid_certs},
          std::pair{"dangerousAcceptInvalidHostnames", &s.dangerous_accept_invalid_hostnames}}) {
        auto value = flag(object, key);
        if (!value) return tl::unexpected(value.error());
        *out = *value;
    }
    auto endpoints = texts(field(object, "endpoints"), "endpoints");
    if (!endpoints) return tl::unexpected(endpoints.error());
    s.endpoints = std::move(*endpoints);
    const Json* pubkey = field(object, "pubkey");
    // pubkey is the only required field; every other field has a default.
    if (!pubkey) return base::fail("missing field `pubkey`");
    if (!pubkey->is_string()) return tl::unexpected(invalid("pubkey", "a string"));
    s.pubkey = pubkey->get<std::string>();
    auto windows = windows_settings(field(object, "windows"));
    if (!windows) return tl::unexpected(windows.error());
    s.windows = std::move(*windows);
    return {};
}

}  // namespace

base::Result<UpdaterSettings> UpdaterSettings::read(const Json& value) {
    if (!value.is_object()) return base::fail("the update module's settings are not an object");
    UpdaterSettings settings;
    if (auto read = read_into(settings, value); !read) return tl::unexpected(read.error());
    // The https check runs after all fields are read, so a type error is reported before a scheme
    // error.
    if (!settings.dangerous_insecure_transport_protocol)
        for (const auto& endpoint : settings.endpoints)
            if (!is_https(endpoint))
                return base::fail("The configured updater endpoint must use a secure protocol like `https`.");
    return settings;
}

}  // namespace gantry::updater
