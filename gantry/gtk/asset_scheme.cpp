// The page's files under the asset scheme.
#include "gantry/asset_protocol.h"
#include "gtk_app.h"
#include "scheme_response.h"

namespace gantry::gtk {

void GtkApp::handle_asset(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto log = [](const std::string& line) { g_debug("%s", line.c_str()); };
    auto served = serve_asset(*context_.assets, path ? path : "", context_.csp, log);
    if (!served) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The response's own content type is not exposed to the page's fetch(); the header is.
    Headers headers{{"Content-Type", served->content_type}};
    if (served->csp) headers.emplace_back("Content-Security-Policy", *served->csp);
    std::string body(served->bytes.begin(), served->bytes.end());
    finish_scheme_request(request, 200, served->content_type, headers, std::move(body));
}

}  // namespace gantry::gtk
