/*
 * Removes each of the four XDG home variables whose value is set but is not an absolute path;
 * unset and absolute values stay.
 */
#include "xdg_environment.h"

#include <glib.h>

#include <initializer_list>

namespace gantry::gtk {

void ignore_relative_xdg_homes() {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const char* value = g_getenv(name);
        if (value && !g_path_is_absolute(value)) g_unsetenv(name);
    }
}

}  // namespace gantry::gtk
