#pragma once
// The proxy of one request, from the environment only: HTTP_PROXY, HTTPS_PROXY, ALL_PROXY and
// NO_PROXY, each in upper or lower case.
#include <string>
#include <string_view>

namespace lirva::services::bridge {

struct ProxySettings {
    std::string proxy;     // empty: connect directly
    std::string no_proxy;  // hosts that bypass the proxy, in libcurl's NO_PROXY syntax
};

// The scheme's own variable wins over ALL_PROXY; the upper-case name wins over the lower-case one.
// An empty variable counts as unset.
ProxySettings proxy_from_environment(std::string_view scheme);

}  // namespace lirva::services::bridge
