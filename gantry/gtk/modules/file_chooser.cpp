/*
 * Builds a GTK native file chooser from FileDialogOptions, shows it, and reports the chosen paths
 * once through a callback. show_file_chooser sets the mode, start location and filters, then hands
 * its only reference to the chooser to a Pending that the response handler receives. on_response
 * calls done with the paths, or with an empty list when the response is not accept, and defers the
 * final unref to an idle.
 */
#include "file_chooser.h"

#include <filesystem>
#include <system_error>

#include "gobject_ptr.h"
#include "once_callback.h"

namespace gantry::modules {
namespace {

using Paths = std::vector<std::string>;

GtkFileChooserAction chooser_action(ChooserAction action, const FileDialogOptions& o) {
    // directory wins over the action, so a Save request with directory set opens a folder picker.
    if (o.directory) return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    return action == ChooserAction::Save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
}

// A folder opens the chooser there; a file name is preselected (open) or proposed (save) in its folder.
void start_at(GtkFileChooser* chooser, ChooserAction action, const std::string& path) {
    namespace fs = std::filesystem;
    // The error_code overloads make unreadable or missing paths count as false instead of
    // throwing.
    std::error_code ignored;
    if (fs::is_directory(path, ignored)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    const fs::path file(path);
    if (action == ChooserAction::Open && fs::exists(file, ignored)) {
        gtk_file_chooser_set_filename(chooser, path.c_str());
        return;
    }
    // For "/home/u/notes.txt" under Save with no such file, the folder becomes /home/u and the
    // proposed name notes.txt. Under Open, a missing file only sets the folder.
    if (fs::is_directory(file.parent_path(), ignored))
        gtk_file_chooser_set_current_folder(chooser, file.parent_path().c_str());
    if (action == ChooserAction::Save && !file.filename().empty())
        gtk_file_chooser_set_current_name(chooser, file.filename().c_str());
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& extension : f.extensions)
            gtk_file_filter_add_pattern(filter, extension_pattern(extension).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

Paths chosen_paths(GtkFileChooser* chooser) {
    Paths paths;
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    // Each name is copied into a std::string before the list and its strings are freed.
    for (GSList* n = names; n; n = n->next) paths.emplace_back(static_cast<char*>(n->data));
    g_slist_free_full(names, g_free);
    return paths;
}

// The response handler's state: the chooser's own last reference and the completion.
struct Pending {
    gtk::GRef<GtkFileChooserNative> chooser;
    OnceCallback<Paths> done;
};

void on_response(GtkNativeDialog* dialog, gint response, Pending* pending) {
    pending->done(response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(dialog)) : Paths{});
    // The chooser cannot be released inside its own signal; an idle drops the last reference.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
        pending->chooser.release(), g_object_unref);
}

}  // namespace

void show_file_chooser(GtkWindow* parent, ChooserAction action, const FileDialogOptions& options,
                       std::function<void(std::vector<std::string>)> done) {
    auto native = gtk::GRef<GtkFileChooserNative>::adopt(
        gtk_file_chooser_native_new(options.title ? options.title->c_str() : nullptr, parent,
                                    chooser_action(action, options), nullptr, nullptr));
    auto* chooser = GTK_FILE_CHOOSER(native.get());
    // Multiple selection is enabled only for Open, whatever multiple says for Save.
    gtk_file_chooser_set_select_multiple(chooser, options.multiple && action == ChooserAction::Open);
    if (action == ChooserAction::Save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (options.default_path) start_at(chooser, action, *options.default_path);
    add_filters(chooser, options.filters);
    // The raw pointer is taken before native is moved into the Pending, which keeps the chooser
    // alive until its response.
    GtkFileChooserNative* shown = native.get();
    gtk::connect_signal(shown, "response", on_response,
                        Pending{std::move(native), OnceCallback<Paths>(std::move(done), {})});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(shown));
}

}  // namespace gantry::modules
