#include <errno.h>
#include <glib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/regular_file.h"
#include "base/system_error.h"
#include "platform/jump_list.h"
#include "platform/known_folder.h"

namespace lirva::platform {
namespace {

// The task lives as an action of a copy of the program's desktop entry in the user's folder, which the
// desktop shows in place of the installed one. The copy the program makes carries a key of its own,
// so that it can be told from one the user made, rebuilt from the running build's entry at every
// publish and removed with the task, even after an upgrade has changed the installed entry.
constexpr const char* kEntryGroup = "Desktop Entry";
constexpr const char* kMadeHereKey = "X-Lirva-Jump-List-Copy";
constexpr const char* kActionId = "continue";
constexpr const char* kActionGroup = "Desktop Action continue";
constexpr GKeyFileFlags kKeepAll = GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
// A desktop entry is a few kilobytes; a larger file at its place is none.
constexpr std::size_t kEntryLimit = 1 << 20;

struct KeyFileFree {
    void operator()(GKeyFile* keys) const { g_key_file_free(keys); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

tl::unexpected<base::Error> glib_failure(GError* raw) {
    std::unique_ptr<GError, ErrorFree> error(raw);
    return base::fail(error ? error->message : "unknown failure", error ? error->code : 0);
}

std::string text_of(GKeyFile* keys) {
    gsize length = 0;
    std::unique_ptr<char, decltype(&g_free)> data(g_key_file_to_data(keys, &length, nullptr), &g_free);
    return std::string(data.get(), length);
}

// The entry's text without its blank lines, which a key file keeps with the group before them: a group
// removed again leaves one behind.
std::string without_blank_lines(std::string_view text) {
    std::string kept;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) kept.append(text.substr(start, end - start)).push_back('\n');
        start = end + 1;
    }
    return kept;
}

base::Result<KeyFile> parse(const std::string& text) {
    KeyFile keys(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_data(keys.get(), text.data(), text.size(), kKeepAll, &error))
        return glib_failure(error);
    return keys;
}

// One argument of an Exec line: quoted when it holds a character the line reserves, "%" doubled
// because it starts a field code even inside quotes.
std::string exec_argument(std::string_view argument) {
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    constexpr std::string_view escaped_in_quotes = "\"`$\\";
    std::string plain;
    for (char c : argument) plain += c == '%' ? std::string("%%") : std::string(1, c);
    if (!argument.empty() && argument.find_first_of(reserved) == std::string_view::npos) return plain;
    std::string quoted = "\"";
    for (char c : plain) {
        if (escaped_in_quotes.find(c) != std::string_view::npos) quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::vector<std::string> actions_of(GKeyFile* keys) {
    gsize count = 0;
    gchar** listed = g_key_file_get_string_list(keys, kEntryGroup, "Actions", &count, nullptr);
    std::vector<std::string> actions(listed, listed + count);
    g_strfreev(listed);
    return actions;
}

void set_actions(GKeyFile* keys, const std::vector<std::string>& actions) {
    if (actions.empty()) {
        g_key_file_remove_key(keys, kEntryGroup, "Actions", nullptr);
        return;
    }
    std::vector<const char*> pointers;
    for (const auto& action : actions) pointers.push_back(action.c_str());
    g_key_file_set_string_list(keys, kEntryGroup, "Actions", pointers.data(), pointers.size());
}

void drop_task(GKeyFile* keys) {
    g_key_file_remove_group(keys, kActionGroup, nullptr);
    std::vector<std::string> actions = actions_of(keys);
    std::erase(actions, kActionId);
    set_actions(keys, actions);
}

void add_task(GKeyFile* keys) {
    std::vector<std::string> actions = actions_of(keys);
    actions.push_back(kActionId);
    set_actions(keys, actions);
}

class DesktopEntryJumpList final : public JumpList {
  public:
    explicit DesktopEntryJumpList(DesktopEntry entry) : entry_(std::move(entry)) {}

    base::Result<void> open() override {
        auto data = known_folder(KnownFolder::local_app_data);
        if (!data) return tl::unexpected(data.error());
        file_ = *data / "applications" / (entry_.name + ".desktop");
        auto installed = parse(entry_.installed_text);
        if (!installed) return tl::unexpected(installed.error());
        installed_ = without_blank_lines(text_of(installed->get()));
        // Anything but a small regular file there (a FIFO, a device) counts as no copy.
        const auto text = base::read_small_file(file_, kEntryLimit);
        if (!text) return {};
        auto copy = parse(*text);
        if (!copy) return tl::unexpected(copy.error());
        copy_ = std::move(*copy);
        drop_task(copy_.get());
        // A copy without the key that says no more than the installed entry is one an earlier build made.
        users_own_ = !made_here(copy_.get()) && without_blank_lines(text_of(copy_.get())) != installed_;
        return {};
    }

    // The user's own copy stays without the task; the program's goes.
    base::Result<void> remove() override {
        if (!copy_) return {};
        if (users_own_) return save(text_of(copy_.get()));
        if (::unlink(file_.c_str()) != 0 && errno != ENOENT) return base::system_failure(errno);
        return {};
    }

    // The user's own copy keeps what it says; any other publish starts from the running build's entry.
    base::Result<void> begin() override {
        if (users_own_) {
            keys_ = std::move(copy_);
            return {};
        }
        auto installed = parse(entry_.installed_text);
        if (!installed) return tl::unexpected(installed.error());
        keys_ = std::move(*installed);
        g_key_file_set_boolean(keys_.get(), kEntryGroup, kMadeHereKey, TRUE);
        return {};
    }
    // An action is a group of keys in the entry: there is no object to make.
    base::Result<void> create_link() override { return {}; }
    base::Result<void> set_path(const std::filesystem::path& program) override {
        program_ = program.string();
        return {};
    }
    base::Result<void> set_arguments(std::string_view arguments) override {
        arguments_ = arguments;
        return {};
    }
    // Desktop entries name their icons from the icon theme, never from a program file, so the action
    // shows the entry's own icon.
    base::Result<void> set_icon(const std::filesystem::path&, int) override { return {}; }
    // A desktop action has a name and no tooltip.
    base::Result<void> set_description(std::string_view) override { return {}; }
    base::Result<void> open_properties() override { return {}; }
    base::Result<void> copy_title(std::string_view title) override {
        title_ = title;
        return {};
    }
    base::Result<void> set_title() override { return {}; }
    base::Result<void> commit_properties() override { return {}; }
    base::Result<void> create_collection() override { return {}; }
    base::Result<void> add_link() override { return {}; }

    base::Result<void> add_user_tasks() override {
        GKeyFile* keys = keys_.get();
        g_key_file_set_string(keys, kActionGroup, "Name", title_.c_str());
        const std::string exec = exec_argument(program_) + " " + arguments_;
        g_key_file_set_string(keys, kActionGroup, "Exec", exec.c_str());
        if (char* icon = g_key_file_get_string(keys, kEntryGroup, "Icon", nullptr)) {
            g_key_file_set_string(keys, kActionGroup, "Icon", icon);
            g_free(icon);
        }
        add_task(keys);
        return {};
    }

    base::Result<void> commit() override { return save(text_of(keys_.get())); }

  private:
    // Replaced whole, so a desktop reading it meanwhile sees the old entry or the new one.
    base::Result<void> save(const std::string& text) const {
        if (::g_mkdir_with_parents(file_.parent_path().c_str(), 0700) != 0)
            return base::system_failure(errno);
        GError* error = nullptr;
        if (!g_file_set_contents(file_.c_str(), text.data(), static_cast<gssize>(text.size()), &error))
            return glib_failure(error);
        return {};
    }

    static bool made_here(GKeyFile* keys) {
        return g_key_file_get_boolean(keys, kEntryGroup, kMadeHereKey, nullptr);
    }

    DesktopEntry entry_;
    std::filesystem::path file_;
    std::string installed_;
    KeyFile copy_;  // what the user's folder held, when it held a desktop entry, without the task
    bool users_own_ = false;
    KeyFile keys_;  // the entry being built
    std::string program_;
    std::string arguments_;
    std::string title_;
};

}  // namespace

std::unique_ptr<JumpList> system_jump_list(const DesktopEntry& entry) {
    return std::make_unique<DesktopEntryJumpList>(entry);
}

}  // namespace lirva::platform
