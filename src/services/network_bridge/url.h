#pragma once
// URLs of the network bridge, held and written in the normalised text form of the WHATWG URL
// serialiser: lower-case scheme and host, IDN hosts in punycode, no default port, "/" for an empty
// path, and percent-encoding of what may not stand raw. Credentials are taken out of the URL and
// never written back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lirva::services::bridge {

struct Credentials {
    std::string username;  // percent-decoded
    std::string password;  // percent-decoded
};

struct WebUrl {
    std::string scheme;                 // lower case
    std::optional<std::string> host;    // serialised host; none for URLs such as "mailto:x"
    std::optional<std::uint16_t> port;  // only when it is not the scheme's default
    std::string path;                   // percent-encoded; an opaque path for URLs without authority
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    std::optional<Credentials> credentials;

    bool fetchable() const { return host.has_value() && (scheme == "http" || scheme == "https"); }
    std::optional<std::uint16_t> port_or_default() const;
    // The serialised URL, without credentials.
    std::string text() const;
    // What goes to the transport: the serialised URL without its fragment.
    std::string request_text() const;
};

// Parses an absolute URL; fails when the text is no URL at all.
base::Result<WebUrl> parse_web_url(std::string_view text);

// Resolves a redirect's Location against the URL that answered with it; none when it is no URL.
std::optional<WebUrl> resolve_reference(const WebUrl& base, std::string_view reference);

}  // namespace lirva::services::bridge
