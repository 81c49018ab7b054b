/*
 * Maps the framework's local-data and config folders onto GLib's XDG user data and config folders,
 * each with the application identifier appended.
 */
#pragma once
#include <glib.h>

#include <string>

#include "gantry/app.h"

namespace gantry::gtk {

// The XDG folders stand for the local and roaming application-data folders.
class XdgPaths final : public PathResolver {
public:
    explicit XdgPaths(std::string identifier) : identifier_(std::move(identifier)) {}
    base::Result<std::filesystem::path> local_data_dir() const override { return under(g_get_user_data_dir()); }
    base::Result<std::filesystem::path> config_dir() const override { return under(g_get_user_config_dir()); }

private:
    base::Result<std::filesystem::path> under(const char* base) const {
        // A null or empty base fails here instead of joining the identifier into a path relative
        // to the working folder.
        if (!base || !*base) return base::fail("unknown path");
        return std::filesystem::path(base) / identifier_;
    }
    std::string identifier_;
};

}  // namespace gantry::gtk
