#pragma once
#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

namespace gantry::gtk {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Answers a scheme request with a status, a content type, extra headers and the body, taken over.
void finish_scheme_request(WebKitURISchemeRequest* request, unsigned status, const std::string& content_type,
                           const Headers& headers, std::string body);
// The same with a body read from `stream`, of `size` bytes or -1 when not known.
void finish_scheme_stream(WebKitURISchemeRequest* request, unsigned status, const std::string& content_type,
                          const Headers& headers, GInputStream* stream, gint64 size);

}  // namespace gantry::gtk
