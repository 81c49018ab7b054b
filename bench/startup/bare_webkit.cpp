// The baseline for start-up: the least a WebKitGTK program does to show the shell's page. It reads the
// page's files into memory before the window exists, serves them from the same secure, CORS-enabled
// scheme, in a 1200x800 window, and loads "gantry://localhost/index.html". Usage: bare_webkit DIST_DIR
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using Files = std::map<std::string, std::string, std::less<>>;

Files read_files(const std::filesystem::path& root) {
    Files files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files["/" + entry.path().lexically_relative(root).generic_string()] = std::move(bytes).str();
    }
    return files;
}

const char* content_type(std::string_view path) {
    if (path.ends_with(".html")) return "text/html";
    if (path.ends_with(".js")) return "text/javascript";
    if (path.ends_with(".css")) return "text/css";
    return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& files = *static_cast<const Files*>(data);
    const auto found = files.find(std::string_view(webkit_uri_scheme_request_get_path(request)));
    if (found == files.end()) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The files outlive the main loop, so the stream can borrow their bytes. The response has a status
    // and a type, as the shell's has.
    const std::string& bytes = found->second;
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), gssize(bytes.size()), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(bytes.size()));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type(found->first));
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIST_DIR\n", argv[0]);
        return 2;
    }
    const Files files = read_files(argv[1]);
    gtk_init(&argc, &argv);

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "gantry", serve, const_cast<Files*>(&files), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "gantry");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "gantry");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "gantry://localhost/index.html");
    gtk_main();
    return 0;
}
