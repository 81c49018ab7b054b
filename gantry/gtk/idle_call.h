#pragma once
// Work queued on the default GLib main context, run once by its loop and freed even if never run.
#include <glib.h>

#include <functional>

namespace gantry::gtk {

inline void call_when_idle(std::function<void()> work) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace gantry::gtk
