/*
 * Builds the address to request by putting each of the four values in place of its placeholder, so
 * "/{{target}}/{{arch}}" becomes "/linux/x86_64".
 */
#include "endpoint.h"

#include <utility>

namespace gantry::updater {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // Resuming after the inserted text keeps a value that holds its own placeholder from being
    // replaced again and ends the loop.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

}  // namespace

std::string fill_endpoint(std::string_view endpoint, const EndpointValues& values) {
    std::string url(endpoint);
    const std::pair<std::string_view, std::string_view> names[] = {
        {"current_version", values.current_version},
        {"target", values.target},
        {"arch", values.arch},
        {"bundle_type", values.bundle_type}};
    for (const auto& [name, value] : names) {
        const std::string n(name);
        replace_all(url, "{{" + n + "}}", value);
        replace_all(url, "%7B%7B" + n + "%7D%7D", value);
        replace_all(url, "%7b%7b" + n + "%7d%7d", value);
    }
    return url;
}

}  // namespace gantry::updater
