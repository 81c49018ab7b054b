/*
 * Answers WebKit custom-scheme requests. A whole body is wrapped in GBytes that owns a heap copy
 * of the string and is read through a memory stream. Both paths end in finish_scheme_stream, which
 * builds one response with status, content type and headers and finishes the request with it.
 */
#include "scheme_response.h"

#include <libsoup/soup.h>

#include "gobject_ptr.h"

namespace gantry::gtk {

void finish_scheme_request(WebKitURISchemeRequest* request, unsigned status, const std::string& content_type,
                           const Headers& headers, std::string body) {
    // The body moves to the heap so GBytes can point at its buffer without a copy; the free
    // function deletes that string only once the last reference to the bytes is released, which
    // can be after this function returns.
    auto* held = new std::string(std::move(body));
    GBytesPtr bytes(g_bytes_new_with_free_func(
        held->data(), held->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, held));
    const auto size = gint64(g_bytes_get_size(bytes.get()));
    auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    finish_scheme_stream(request, status, content_type, headers, stream.get(), size);
}

void finish_scheme_stream(WebKitURISchemeRequest* request, unsigned status, const std::string& content_type,
                          const Headers& headers, GInputStream* stream, gint64 size) {
    auto response = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream, size));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    // Every header is appended, so a repeated name is sent once per entry rather than replaced.
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers)
        soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace gantry::gtk
