/*
 * Picks the proxy for a scheme from the environment, falling back from the scheme's own variable
 * to ALL_PROXY, and reads NO_PROXY alongside it.
 */
#include "services/network_bridge/proxy.h"

#include <cstdlib>
#include <optional>

namespace lirva::services::bridge {
namespace {

std::optional<std::string> variable(const char* upper, const char* lower) {
    for (const char* name : {upper, lower}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string(value);
    }
    return std::nullopt;
}

}  // namespace

ProxySettings proxy_from_environment(std::string_view scheme) {
    std::optional<std::string> proxy =
        scheme == "https" ? variable("HTTPS_PROXY", "https_proxy") : variable("HTTP_PROXY", "http_proxy");
    if (!proxy) proxy = variable("ALL_PROXY", "all_proxy");
    // A missing variable becomes an empty string, meaning connect directly or bypass nothing.
    return ProxySettings{proxy.value_or(""), variable("NO_PROXY", "no_proxy").value_or("")};
}

}  // namespace lirva::services::bridge
