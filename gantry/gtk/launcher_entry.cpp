/*
 * Sends taskbar progress as one Unity LauncherEntry Update signal on the session bus, addressed to
 * the application's desktop file.
 */
#include "launcher_entry.h"

#include <gio/gio.h>

#include <algorithm>

#include "gobject_ptr.h"

namespace gantry::gtk {

base::Result<void> launcher_entry_update(const std::string& desktop_id, ProgressState state,
                                   std::optional<std::uint64_t> progress) {
    GErrorOut error;
    auto bus = GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return base::fail(error.message());

    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    // Any state but None shows the bar; with no progress given, only visibility and urgency are
    // sent.
    const bool visible = state != ProgressState::None;
    g_variant_builder_add(&props, "{sv}", "progress-visible", g_variant_new_boolean(visible));
    if (progress) {
        // Progress is a percentage clamped to 100 and sent as a fraction: 40 becomes 0.4, and 250
        // becomes 1.0.
        double fraction = double(std::min<std::uint64_t>(*progress, 100)) / 100.0;
        g_variant_builder_add(&props, "{sv}", "progress", g_variant_new_double(fraction));
    }
    // Only the Error state marks the entry urgent.
    g_variant_builder_add(&props, "{sv}", "urgent", g_variant_new_boolean(state == ProgressState::Error));

    const std::string uri = "application://" + desktop_id + ".desktop";
    // A null destination broadcasts the signal to every listener on the bus.
    if (!g_dbus_connection_emit_signal(bus.get(), nullptr, "/", "com.canonical.Unity.LauncherEntry", "Update",
                                       g_variant_new("(sa{sv})", uri.c_str(), &props), error.out()))
        return base::fail(error.message());
    return {};
}

}  // namespace gantry::gtk
