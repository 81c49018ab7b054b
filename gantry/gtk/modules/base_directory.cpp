/*
 * Maps the page's directory numbers to folders: GLib's user and special directories, the app's own
 * path helpers, and paths built by appending a name to one of them. A folder that is null or
 * empty, or an unlisted number, gives the error "unknown path"; a failing app path passes its own
 * error through.
 */
#include "base_directory.h"

#include <glib.h>

namespace gantry::modules {
namespace {

// Null and empty both count as a folder the system does not define.
base::Result<std::string> known(const char* dir) {
    if (!dir || !*dir) return base::fail("unknown path");
    return std::string(dir);
}

// GLib gives null for a special folder the user's settings do not name.
base::Result<std::string> special(GUserDirectory which) { return known(g_get_user_special_dir(which)); }

base::Result<std::string> text_of(const base::Result<std::filesystem::path>& path) {
    if (!path) return tl::unexpected(path.error());
    return path->string();
}

// An error passes through unchanged; otherwise a cache dir "/home/u/.cache" with id "x" gives
// "/home/u/.cache/x".
base::Result<std::string> under(const base::Result<std::string>& base, const std::string& name) {
    if (!base) return base;
    return *base + "/" + name;
}

}  // namespace

base::Result<std::string> base_directory(const App& app, std::uint32_t directory) {
    const std::string& id = app.context().identifier;
    switch (directory) {
        case 1:
            return special(G_USER_DIRECTORY_MUSIC);
        case 2:
            return known(g_get_user_cache_dir());
        case 3:
            return known(g_get_user_config_dir());
        case 4:
        // 4 and 5 give the same folder, as 14 and 15 do below.
        case 5:
            return known(g_get_user_data_dir());
        case 6:
            return special(G_USER_DIRECTORY_DOCUMENTS);
        case 7:
            return special(G_USER_DIRECTORY_DOWNLOAD);
        case 8:
            return special(G_USER_DIRECTORY_PICTURES);
        case 9:
            return special(G_USER_DIRECTORY_PUBLIC_SHARE);
        case 10:
            return special(G_USER_DIRECTORY_VIDEOS);
        case 12:
            return known(g_get_tmp_dir());
        case 13:
            return text_of(app.path().config_dir());
        case 14:
        case 15:
            return text_of(app.path().local_data_dir());
        case 16:
            return under(known(g_get_user_cache_dir()), id);
        case 17:
            return under(text_of(app.path().local_data_dir()), "logs");
        case 18:
            return special(G_USER_DIRECTORY_DESKTOP);
        case 21:
            return known(g_get_home_dir());
        case 22:
            return known(g_get_user_runtime_dir());
        case 23:
            return special(G_USER_DIRECTORY_TEMPLATES);
        // This takes 11, 19, 20 and every number above 23.
        default:
            return base::fail("unknown path");
    }
}

}  // namespace gantry::modules
