/*
 * Assembles the page's content security policy from a fixed list of directives. The deployment
 * hosts are filled in when the policy is built, and the directives are joined into one string.
 */
#include "definition/security_policy.h"

#include <string_view>
#include <vector>

#include "definition/deployment.h"

namespace lirva::definition {
namespace {

// The framework's invoke channel: its own scheme, and the pseudo-host by which it is reached over http.
constexpr std::string_view kChannelScheme = "ipc:";
constexpr std::string_view kChannelHost = "http://ipc.localhost";

// One directive name with its sources, which are written out in this order.
struct Directive {
    std::string_view name;
    std::vector<std::string> sources;
};

std::string https(std::string_view host) { return "https://" + std::string(host); }
std::string https_subdomains(std::string_view domain) { return "https://*." + std::string(domain); }

// The list is built on every call, so the deployment values are read each time the policy is made.
std::vector<Directive> directives() {
    using deployment::cloud_web_host;
    return {
        {"default-src", {"'self'"}},
        {"script-src", {"'self'", "'wasm-unsafe-eval'", https(cloud_web_host())}},
        {"style-src", {"'self'", "'unsafe-inline'", "'report-sample'"}},
        {"style-src-attr", {"'unsafe-inline'"}},
        {"img-src",
         {"'self'", "data:", "blob:", "http://127.0.0.1:*", https(deployment::reader_site_host()),
          https(deployment::cover_image_host()), https(deployment::digital_library_host()),
          https_subdomains(deployment::digital_library_host()),
          https_subdomains(deployment::cloud_content_domain())}},
        {"font-src", {"'self'"}},
        {"connect-src",
         {"'self'", std::string(kChannelScheme), std::string(kChannelHost),
          "https:", "wss:", "blob:", "data:", "http://127.0.0.1:*", "http://localhost:*"}},
        {"worker-src", {"'self'", "blob:"}},
        {"media-src", {"'self'", "blob:"}},
        {"manifest-src", {"'self'"}},
        {"object-src", {"'none'"}},
        {"base-uri", {"'none'"}},
        {"frame-ancestors", {"'none'"}},
        {"form-action", {"'self'"}},
        {"frame-src", {"'self'", https(cloud_web_host())}},
    };
}

}  // namespace

std::string page_policy() {
    std::string policy;
    for (const auto& directive : directives()) {
        // The separator goes before every directive except the first, giving "default-src 'self';
        // script-src 'self' ..." with no trailing semicolon.
        if (!policy.empty()) policy += "; ";
        policy += directive.name;
        for (const auto& source : directive.sources) policy += " " + source;
    }
    return policy;
}

}  // namespace lirva::definition
