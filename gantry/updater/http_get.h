#pragma once
// One HTTPS GET through libcurl with the usual certificate checks, its body handed to a sink as it
// arrives.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"

namespace gantry::updater {

struct HttpOptions {
    // Lets the address and its redirects use plain HTTP; otherwise only HTTPS is requested or followed.
    bool insecure_transport = false;
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
    // Certificate authorities to trust instead of the system's (a test seam); empty for the system's.
    std::filesystem::path trust_anchors;
    // When a stop is requested the transfer gives up, within about a second, with a failure.
    std::stop_token stop;
};

struct HttpStatus {
    long code = 0;

    bool success() const { return code >= 200 && code <= 299; }
    // The code and its registered phrase, "404 Not Found", whatever phrase the server sent.
    std::string text() const;
};

// Takes each piece of a successful answer's body; a failure ends the transfer with its error.
using BodySink = std::function<base::Result<void>(std::span<const std::uint8_t>)>;

// Fails with the HTTP client's text when no answer could be read. The sink sees only bodies of
// answers with a 2xx status.
base::Result<HttpStatus> http_get(const std::string& url, std::string_view accept, const HttpOptions& options,
                                  const BodySink& sink);

}  // namespace gantry::updater
