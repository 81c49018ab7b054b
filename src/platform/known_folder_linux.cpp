/*
 * Finds the user's XDG data or config folder. xdg_folder picks the environment variable and the
 * default below HOME, and from_environment applies the two.
 */
#include <errno.h>
#include <stdlib.h>

#include "base/system_error.h"
#include "platform/known_folder.h"

namespace lirva::platform {
namespace {

struct XdgFolder {
    const char* variable;
    const char* under_home;
};

// Every value other than local_app_data maps to the config folder.
XdgFolder xdg_folder(KnownFolder folder) {
    if (folder == KnownFolder::local_app_data) return {"XDG_DATA_HOME", ".local/share"};
    return {"XDG_CONFIG_HOME", ".config"};
}

// The base-directory rules: the variable when it holds an absolute path, else the default under HOME.
base::Result<std::filesystem::path> from_environment(const XdgFolder& xdg) {
    const char* set = ::getenv(xdg.variable);
    if (set && std::filesystem::path(set).is_absolute()) return std::filesystem::path(set);
    const char* home = ::getenv("HOME");
    // For example, with XDG_DATA_HOME unset and HOME=/home/u the result is /home/u/.local/share; a
    // relative or missing HOME fails with ENOENT.
    if (!home || !std::filesystem::path(home).is_absolute()) return base::system_failure(ENOENT);
    return std::filesystem::path(home) / xdg.under_home;
}

}  // namespace

base::Result<std::filesystem::path> known_folder(KnownFolder folder) {
    return from_environment(xdg_folder(folder));
}

}  // namespace lirva::platform
