#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/regular_file.h"
#include "platform/default_apps.h"

namespace lirva::platform {
namespace {

namespace fs = std::filesystem;

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
struct StringsFree {
    void operator()(char** strings) const { g_strfreev(strings); }
};
struct TextFree {
    void operator()(char* text) const { g_free(text); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

// An XDG base folder from its variable (only an absolute path counts), else its fallback under HOME.
fs::path base_folder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / fallback;
}

// The current desktop's names, lower-cased, as they prefix desktop-specific mimeapps.list files.
std::vector<std::string> current_desktops() {
    std::vector<std::string> names;
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    if (!value) return names;
    std::unique_ptr<char*, StringsFree> parts(g_strsplit(value, ":", -1));
    for (char** part = parts.get(); *part; ++part) {
        std::unique_ptr<char, TextFree> lower(g_ascii_strdown(*part, -1));
        if (lower.get()[0]) names.emplace_back(lower.get());
    }
    return names;
}

// The user's own association files, the ones that outrank the others first (the XDG MIME
// applications order, without the administrator's and vendor's files, which are no choice of the user).
std::vector<fs::path> user_association_files() {
    std::vector<fs::path> files;
    for (const fs::path& folder : {base_folder("XDG_CONFIG_HOME", ".config"),
                                   base_folder("XDG_DATA_HOME", ".local/share") / "applications"}) {
        for (const std::string& desktop : current_desktops())
            files.push_back(folder / (desktop + "-mimeapps.list"));
        files.push_back(folder / "mimeapps.list");
    }
    return files;
}

// The user's association files hold a line per type; a larger one is no association file.
constexpr std::size_t kAssociationsLimit = 1 << 20;

std::optional<std::string> default_in(const fs::path& file, std::string_view mime_type) {
    const auto text = base::read_small_file(file, kAssociationsLimit);
    if (!text) return std::nullopt;
    std::unique_ptr<GKeyFile, KeyFileFree> keys(g_key_file_new());
    if (!g_key_file_load_from_data(keys.get(), text->data(), text->size(), G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    std::unique_ptr<char*, StringsFree> ids(g_key_file_get_string_list(
        keys.get(), "Default Applications", std::string(mime_type).c_str(), nullptr, nullptr));
    if (!ids || !ids.get()[0]) return std::nullopt;
    return std::string(ids.get()[0]);
}

struct SettingsProgram {
    const char* desktop;  // as XDG_CURRENT_DESKTOP names it, lower-cased
    std::vector<const char*> argv;
};

const std::vector<SettingsProgram>& settings_programs() {
    static const std::vector<SettingsProgram> programs{
        {"gnome", {"gnome-control-center", "default-apps"}},
        {"kde", {"systemsettings", "kcm_componentchooser"}},
        {"xfce", {"xfce4-mime-settings"}},
        {"x-cinnamon", {"cinnamon-settings", "default"}},
        {"mate", {"mate-default-applications-properties"}},
    };
    return programs;
}

bool installed(const SettingsProgram& program) {
    std::unique_ptr<char, TextFree> path(g_find_program_in_path(program.argv[0]));
    return path != nullptr;
}

// The current desktop's own settings program first, then any that is installed.
const SettingsProgram* settings_program() {
    for (const std::string& desktop : current_desktops())
        for (const SettingsProgram& program : settings_programs())
            if (desktop == program.desktop && installed(program)) return &program;
    for (const SettingsProgram& program : settings_programs())
        if (installed(program)) return &program;
    return nullptr;
}

}  // namespace

std::optional<std::string> recorded_default_app(const BookType& type) {
    for (const fs::path& file : user_association_files())
        if (auto id = default_in(file, type.mime_type)) return id;
    return std::nullopt;
}

std::string handler_name(std::string_view, std::string_view app_id) {
    return std::string(app_id) + ".desktop";
}

base::Result<void> open_default_apps_settings(std::string_view) {
    const SettingsProgram* program = settings_program();
    if (!program) return base::fail("no default-apps settings are installed", ENOENT);
    std::vector<char*> argv;
    for (const char* arg : program->argv) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    GError* raw = nullptr;
    // Without a reaping request GLib leaves no child of ours behind: the settings outlive the call.
    const bool started =
        g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &raw);
    std::unique_ptr<GError, ErrorFree> error(raw);
    if (started) return {};
    return base::fail(error->message, error->code);
}

}  // namespace lirva::platform
