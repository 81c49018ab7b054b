/*
 * Decides whether a response redirects and rewrites the pending request for the next hop:
 * redirect_target resolves Location against the current URL, and follow_redirect then adjusts
 * method, body, headers and URL.
 */
#include "services/network_bridge/redirect.h"

namespace lirva::services::bridge {
namespace {

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool becomes_get(long status, const std::string& method) {
    // A HEAD answered with 303 stays a HEAD.
    if (status == 303) return method != "GET" && method != "HEAD";
    return (status == 301 || status == 302) && method == "POST";
}

}  // namespace

std::optional<WebUrl> redirect_target(const WebUrl& current, const ResponseHead& head) {
    if (!is_redirect(head.status)) return std::nullopt;
    const std::string* location = head.first("location");
    if (location == nullptr) return std::nullopt;
    return resolve_reference(current, *location);
}

void follow_redirect(PendingRequest& request, long status, WebUrl target) {
    if (becomes_get(status, request.method)) {
        request.method = "GET";
        request.body.reset();
        remove_headers(request.headers, {"content-type", "content-length", "content-encoding",
                                         "content-language", "content-location", "transfer-encoding"});
    }
    if (target.host != request.url.host || target.port_or_default() != request.url.port_or_default()) {
        remove_headers(request.headers,
                       {"authorization", "cookie", "cookie2", "proxy-authorization", "www-authenticate"});
    }
    request.url = std::move(target);
}

}  // namespace lirva::services::bridge
