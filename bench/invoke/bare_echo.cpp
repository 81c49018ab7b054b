// The bare engine's channels from page to native and back, under the same timing page as gantry_echo:
// "message" (a script message handler with reply) or "fetch" (a POST to a custom scheme). Each native
// side takes the text out of the engine and hands the same text back. Usage: bare_echo message|fetch
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "bench_page.h"

namespace {

constexpr const char* kOrigin = "gantry://localhost";

// Takes over the caller's reference to bytes and drops it at the end. The memory stream holds its
// own reference, so the body stays alive until the engine has read it.
void finish(WebKitURISchemeRequest* request, GBytes* bytes, const char* content_type) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kOrigin);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// data is the PageFiles that main owns. g_bytes_new_static can borrow its bytes because main keeps
// them alive until gtk_main returns.
void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    const auto& files = *static_cast<const invoke_bench::PageFiles*>(data);
    const auto found = files.find(std::string_view(webkit_uri_scheme_request_get_path(request)));
    if (found == files.end()) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const std::string& bytes = found->second;
    finish(request, g_bytes_new_static(bytes.data(), bytes.size()), invoke_bench::content_type(found->first));
}

// Reads the whole request body synchronously in 64 KiB chunks; a read error ends the loop just as
// end of stream does. A request with no body is echoed as an empty reply.
void echo_body(WebKitURISchemeRequest* request, gpointer) {
    auto* text = new std::string;
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
        char chunk[65536];
        gssize n;
        while ((n = g_input_stream_read(body, chunk, sizeof chunk, nullptr, nullptr)) > 0) text->append(chunk, std::size_t(n));
        g_object_unref(body);
    }
    // The heap string becomes the reply's bytes without a copy, and the free function deletes it
    // once the last reference goes.
    GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, text);
    finish(request, bytes, "text/plain");
}

gboolean echo_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    // The text is copied out of the engine into a C string and back into a new JS string, so this
    // channel pays for both copies.
    char* text = jsc_value_to_string(value);
    JSCValue* back = jsc_value_new_string(jsc_value_get_context(value), text);
    g_free(text);
    webkit_script_message_reply_return_value(reply, back);
    g_object_unref(back);
    // Returning TRUE tells the engine that this handler supplied the reply.
    return TRUE;
}

// The page sends its figures as a JSON string, printed after the shared prefix. Quitting the main
// loop makes one report end the program.
gboolean print_report(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply*, gpointer) {
    char* text = jsc_value_to_string(value);
    const auto prefix = invoke_bench::kResultPrefix;
    std::printf("%.*s%s\n", int(prefix.size()), prefix.data(), text);
    std::fflush(stdout);
    g_free(text);
    gtk_main_quit();
    return TRUE;
}

void register_scheme(WebKitWebContext* context, const char* scheme, WebKitURISchemeRequestCallback handler,
                     gpointer data) {
    webkit_web_context_register_uri_scheme(context, scheme, handler, data, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Both secure and CORS-enabled registrations are needed so the secure page can load from and
    // POST to these schemes.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

void register_handler(WebKitUserContentManager* content, const char* name, GCallback handler) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, name, nullptr);
    // The detailed signal name makes the callback fire only for messages to this handler's name.
    const std::string signal = std::string("script-message-with-reply-received::") + name;
    g_signal_connect(content, signal.c_str(), handler, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string channel = argc == 2 ? argv[1] : "";
    if (channel != "message" && channel != "fetch") {
        std::fprintf(stderr, "usage: %s message|fetch\n", argv[0]);
        return 2;
    }
    // The files are built before the engine starts and live in main's frame for as long as the
    // main loop runs.
    const invoke_bench::PageFiles files = invoke_bench::page_files(channel);
    gtk_init(&argc, &argv);

    // A fresh context rather than the default one, so only the schemes registered here exist in
    // it.
    WebKitWebContext* context = webkit_web_context_new();
    register_scheme(context, "gantry", serve_page, const_cast<invoke_bench::PageFiles*>(&files));
    // Each channel registers only its own echo path; report always uses a message handler.
    if (channel == "fetch") register_scheme(context, "ipc", echo_body, nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    register_handler(content, "report", G_CALLBACK(print_report));
    if (channel == "message") register_handler(content, "echo", G_CALLBACK(echo_message));

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, "gantry://localhost/index.html");
    gtk_main();
    return 0;
}
