// The page's command channel for bytes and large messages: a POST to ipc://localhost/<command> whose
// body is the JSON arguments (or raw bytes), answered with the JSON result (200) or error (400).
#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "answer_input.h"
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

// Bodies up to this size leave their buffer to the next call: a run of large calls then reads into
// pages already mapped, which here costs a third of faulting in fresh ones.
constexpr std::size_t kKeptBodyBytes = 16u << 20;

// A streamed answer's bytes go to the page in pieces, each asked for once the page has taken the one
// before, so a reply to another call never queues behind more than one piece on its way to the page
// (about 20 ms at this size; behind a whole 256 MiB body it waited for the whole download). The engine
// reads a scheme's body 8 KiB at a time and the page's process copies its list of those reads as each
// one arrives, so one response costs the square of its size. A multiple of 3 makes every piece but
// the last whole base64 groups.
constexpr std::size_t kAnswerPieceBytes = std::size_t{3} << 19;

// The buffer that bodies are read into; only the main thread reads them.
std::string& body_buffer() {
    thread_local std::string body;
    return body;
}

// Reads the body whole into `body` (left with kJsonPadding spare bytes after the text, so the parser
// reads it in place), refusing anything over the bound. The engine's body stream cannot tell its
// length, so the buffer grows as it fills.
base::Result<void> read_body(WebKitURISchemeRequest* request, std::string& body) {
    body.clear();
    auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return {};
    for (;;) {
        const std::size_t at = body.size();
        // Fill the room the buffer has, else double it; never more than one byte past the bound.
        const std::size_t room =
            body.capacity() >= at + kJsonPadding ? body.capacity() - kJsonPadding - at : 0;
        const std::size_t want = std::min(room >= 65536 ? room : at + 65536, kMaxMessageBytes + 1 - at);
        body.resize(at + want);
        gsize n = 0;
        GErrorOut error;
        const bool read =
            g_input_stream_read_all(stream.get(), body.data() + at, want, &n, nullptr, error.out());
        body.resize(at + n);
        if (!read) return base::fail(std::string("cannot read the invoke message: ") + error.message());
        if (body.size() > kMaxMessageBytes) return base::fail("the invoke message is too large");
        if (n < want) break;
    }
    body.reserve(body.size() + kJsonPadding);
    return {};
}

base::Result<Payload> read_payload(WebKitURISchemeRequest* request, bool bytes) {
    std::string& body = body_buffer();
    auto payload = read_body(request, body).and_then([&] { return decode_payload(body, bytes); });
    if (body.capacity() > kKeptBodyBytes) std::string().swap(body);
    return payload;
}

// The page tells a piece of bytes from the ending by this header: a scheme response's own content type
// is not exposed to its fetch().
Headers answer_headers(const char* content_type) {
    return {{"Access-Control-Allow-Origin", GtkApp::kOrigin}, {"Content-Type", content_type}};
}

void send_no_answer(WebKitURISchemeRequest* request) {
    finish_scheme_request(request, 404, "application/json", answer_headers("application/json"),
                          "\"no answer is held for this call\"");
}

}  // namespace

void GtkApp::send_held_answer(WebKitURISchemeRequest* request, std::uint64_t ticket,
                              const std::string& label) {
    std::shared_ptr<AnswerStream> stream = held_answers_.find(ticket, label);
    if (!stream) {
        send_no_answer(request);
        return;
    }
    // Whether a piece of bytes or the ending goes out is known only once one of them is there.
    auto held = GRef<WebKitURISchemeRequest>::retain(request);
    stream->when_ready([this, held, ticket, label] {
        run_on_main([this, held, ticket, label] { send_answer_piece(held.get(), ticket, label); });
    });
}

void GtkApp::send_answer_piece(WebKitURISchemeRequest* request, std::uint64_t ticket,
                               const std::string& label) {
    std::shared_ptr<AnswerStream> stream = held_answers_.find(ticket, label);
    if (stream && stream->has_bytes()) {
        auto input = GRef<GInputStream>::adopt(answer_input_new(std::move(stream), kAnswerPieceBytes));
        finish_scheme_stream(request, 200, "application/octet-stream",
                             answer_headers("application/octet-stream"), input.get(), -1);
        return;
    }
    if (auto ending = stream ? stream->ending() : std::nullopt) {
        held_answers_.release(ticket);
        finish_scheme_request(request, 200, "application/json", answer_headers("application/json"),
                              std::move(*ending));
        return;
    }
    send_no_answer(request);
}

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
    if (const char* ticket = query ? std::strstr(query, "?answer=") : nullptr) {
        send_held_answer(request, std::strtoull(ticket + std::strlen("?answer="), nullptr, 10),
                         window->label());
        return;
    }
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

    auto payload = read_payload(request, bytes);
    if (!payload) {
        responder.reject_text(payload.error().message);
        return;
    }
    router_.route(*this, Invoke{std::move(command), std::move(*payload), window->label(), true, responder});
}

}  // namespace gantry::gtk
