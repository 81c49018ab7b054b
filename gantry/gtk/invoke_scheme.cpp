// The page's command channel for bytes and large messages: a POST to ipc://localhost/<command> whose
// body is the JSON arguments (or raw bytes), answered with the JSON result (200) or error (400).
#include <gio/gio.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "gantry/json_message.h"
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

// The body's length when the stream can tell it (the engine hands it over in memory).
std::optional<std::size_t> stream_length(GInputStream* stream) {
    if (!G_IS_SEEKABLE(stream) || !g_seekable_can_seek(G_SEEKABLE(stream))) return std::nullopt;
    auto* seekable = G_SEEKABLE(stream);
    const goffset start = g_seekable_tell(seekable);
    if (!g_seekable_seek(seekable, 0, G_SEEK_END, nullptr, nullptr)) return std::nullopt;
    const goffset end = g_seekable_tell(seekable);
    if (!g_seekable_seek(seekable, start, G_SEEK_SET, nullptr, nullptr) || end < start) return std::nullopt;
    return std::size_t(end - start);
}

// Reads the body whole, straight into the string the parser will read in place (with its spare room
// after the text), refusing anything over the bound. A body of known length is copied exactly once.
base::Result<void> read_body(WebKitURISchemeRequest* request, std::string& body) {
    auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return {};
    const auto length = stream_length(stream.get());
    if (length && *length > kMaxMessageBytes) return base::fail("the invoke message is too large");
    // One byte more than the known length, so the first read already meets the end.
    std::size_t want = length ? *length + 1 : std::size_t(65536);
    body.reserve(want + kJsonPadding);
    for (;;) {
        const std::size_t at = body.size();
        body.resize(at + want);
        gsize n = 0;
        GErrorOut error;
        const bool read =
            g_input_stream_read_all(stream.get(), body.data() + at, want, &n, nullptr, error.out());
        body.resize(at + n);
        if (!read) return base::fail(std::string("cannot read the invoke message: ") + error.message());
        if (body.size() > kMaxMessageBytes) return base::fail("the invoke message is too large");
        if (n < want) break;
        want = std::max(body.size(), want);
        body.reserve(body.size() + want + kJsonPadding);
    }
    body.reserve(body.size() + kJsonPadding);
    return {};
}

}  // namespace

void GtkApp::handle_invoke(WebKitURISchemeRequest* request) {
    const Headers cors{{"Access-Control-Allow-Origin", kOrigin}};
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    GtkWebWindow* window = window_for(view);
    // Only our own page may call: a page of another origin in the same view is refused.
    if (!window || !is_app_page(webkit_web_view_get_uri(view))) {
        finish_scheme_request(request, 403, "application/json", cors,
                              "\"invoke is only for the application's page\"");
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

    std::string body;
    auto payload = read_body(request, body).and_then([&] { return decode_payload(std::move(body), bytes); });
    if (!payload) {
        responder.reject_text(payload.error().message);
        return;
    }
    router_.route(*this, Invoke{std::move(command), std::move(*payload), window->label(), true, responder});
}

}  // namespace gantry::gtk
