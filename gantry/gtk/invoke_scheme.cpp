// The page's command channel for bytes and large messages: a POST to ipc://localhost/<command> whose
// body is the JSON arguments (or raw bytes), answered with the JSON result (200) or error (400).
#include <gio/gio.h>

#include <cstring>

#include "gobject_ptr.h"
#include "gtk_app.h"
#include "invoke_channel.h"
#include "scheme_response.h"

namespace gantry::gtk {
namespace {

std::string url_decode(const char* text) {
    GChars decoded(g_uri_unescape_string(text ? text : "", nullptr));
    return decoded ? decoded.get() : "";
}

// The body arrives as an in-memory stream; read it whole, refusing anything over the bound.
base::Result<std::string> read_body(WebKitURISchemeRequest* request) {
    auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    std::string body;
    if (!stream) return body;
    char chunk[65536];
    for (;;) {
        GErrorOut error;
        gssize n = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, error.out());
        if (n < 0) return base::fail(std::string("cannot read the invoke message: ") + error.message());
        if (n == 0) return body;
        if (body.size() + std::size_t(n) > kMaxMessageBytes) return base::fail("the invoke message is too large");
        body.append(chunk, std::size_t(n));
    }
}

}  // namespace

void GtkApp::handle_invoke(WebKitURISchemeRequest* request) {
    const Headers cors{{"Access-Control-Allow-Origin", kOrigin}};
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    GtkWebWindow* window = window_for(view);
    // Only our own page may call: a page of another origin in the same view is refused.
    if (!window || !is_app_page(webkit_web_view_get_uri(view))) {
        finish_scheme_request(request, 403, "application/json", cors, "\"invoke is only for the application's page\"");
        return;
    }
    const char* query = webkit_uri_scheme_request_get_uri(request);
    const bool bytes = query && std::strstr(query, "?payload=bytes") != nullptr;
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string command = url_decode(path && *path == '/' ? path + 1 : path);

    auto held = GRef<WebKitURISchemeRequest>::retain(request);
    Responder responder([this, held](bool resolved, std::string json) {
        run_on_main([held, resolved, json = std::move(json)]() mutable {
            finish_scheme_request(held.get(), resolved ? 200 : 400, "application/json",
                                  {{"Access-Control-Allow-Origin", kOrigin}}, std::move(json));
        });
    });

    auto payload = read_body(request).and_then([&](std::string body) { return decode_payload(std::move(body), bytes); });
    if (!payload) {
        responder.reject_text(payload.error().message);
        return;
    }
    router_.route(*this, Invoke{std::move(command), std::move(*payload), window->label(), true, responder});
}

}  // namespace gantry::gtk
