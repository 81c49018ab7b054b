/*
 * Opens a URI with GIO's default application for its scheme and turns a GError into the shell's
 * error.
 */
#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/open_url.h"

namespace lirva::platform {
namespace {

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

base::Result<void> open_url(std::string_view url) {
    GError* raw = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, &raw);
    // Taken into ownership at once, so the GError is freed on every return path.
    std::unique_ptr<GError, ErrorFree> error(raw);
    if (launched) return {};
    if (!error) return base::fail("no handler started");
    return base::fail(error->message, error->code);
}

}  // namespace lirva::platform
