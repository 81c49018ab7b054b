// Preloaded (LD_PRELOAD) into each program under measurement, the shell and the bare one alike, so that
// neither needs a hook of its own. It watches the web view handed to webkit_web_view_load_uri and
// writes, to the descriptor named by BENCH_PROBE_FD, one line per event: "<event> <CLOCK_MONOTONIC ns>",
// for "load-requested", "window-mapped", "load-started", "load-finished" and "load-failed".
#include <dlfcn.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

int probe_fd = -1;

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void report(const char* event) {
    if (probe_fd < 0) return;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%s %lld\n", event, monotonic_ns());
    if (write(probe_fd, line, std::size_t(length)) < 0) probe_fd = -1;
}

// Runs before main. The engine's helper processes must neither load the probe nor hold the pipe open.
__attribute__((constructor)) void take_probe_fd() {
    if (const char* fd = std::getenv("BENCH_PROBE_FD")) {
        probe_fd = std::atoi(fd);
        fcntl(probe_fd, F_SETFD, FD_CLOEXEC);
    }
    unsetenv("LD_PRELOAD");
    unsetenv("BENCH_PROBE_FD");
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_STARTED) report("load-started");
    if (event == WEBKIT_LOAD_FINISHED) report("load-finished");
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) {
    report("load-failed");
    return FALSE;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
    report("window-mapped");
    return FALSE;
}

}  // namespace

extern "C" void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
    using LoadUri = void (*)(WebKitWebView*, const gchar*);
    static const auto engine_load_uri = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    // Both programs show the window before loading, so its map notification is still to come.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (gtk_widget_is_toplevel(top)) g_signal_connect(top, "map-event", G_CALLBACK(on_map), nullptr);
    report("load-requested");
    engine_load_uri(view, uri);
}
