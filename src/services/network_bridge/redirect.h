#pragma once
// How a request changes when the bridge follows a redirect.
#include <optional>

#include "services/network_bridge/message.h"

namespace lirva::services::bridge {

inline constexpr int kMaxRedirectsInARow = 10;

// Where a response sends the request next: a redirect status with a Location that resolves to a
// URL. A redirect whose Location is no URL is an ordinary answer.
std::optional<WebUrl> redirect_target(const WebUrl& current, const ResponseHead& head);

// 303 (except after GET and HEAD), and 301 or 302 after POST, turn the request into a GET without
// body; 307 and 308 keep method and body. Credentials stay behind when host or port changes.
void follow_redirect(PendingRequest& request, long status, WebUrl target);

}  // namespace lirva::services::bridge
