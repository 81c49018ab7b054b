// The watched library folder: choosing, listing, adopting, watching, and the file server's address.
#include "gantry/modules/dialog.h"
#include "lib/commands/bodies.h"
#include "lib/commands/command.h"
#include "lib/file_server_start.h"
#include "lib/state.h"
#include "lib/window_script.h"
#include "services/library_folder/folder_listing.h"
#include "services/text/utf8_text.h"

namespace lirva::commands {

using gantry::App;
using gantry::ArgDecoder;
using gantry::Invoke;

void folder_pick(App& app, Invoke& call) {
    // Answered from the chooser's own completion: no thread waits on the reader, so a chooser still
    // open when the program closes holds nothing up.
    gantry::modules::pick_folder(app, [responder = call.responder](std::optional<std::string> folder) {
        // No folder resolves null rather than rejecting, so the page gets a null answer, not an
        // error.
        if (folder)
            responder.resolve(services::lossy_utf8(*folder));
        else
            responder.resolve(nullptr);
    });
}

void folder_list(App&, Invoke& call) {
    auto root = ArgDecoder(call.command, call.payload).text("root");
    // A missing or non-text root rejects with the decoder's message before any listing is tried.
    if (!root) return call.responder.reject_text(root.error().message);
    auto listing = services::folder_list(*root, ADOPTED_ROOT);
    if (!listing) return call.responder.reject_text(listing.error().message);
    // The listing is serialized as raw JSON with its field order kept.
    call.responder.resolve_raw(nlohmann::ordered_json(*listing).dump());
}

void folder_adopt(App&, Invoke& call) {
    auto root = ArgDecoder(call.command, call.payload).text("root");
    if (!root) return call.responder.reject_text(root.error().message);
    // This path has no failure case: whatever folder_adopt returns is the answer.
    call.responder.resolve(services::folder_adopt(*root, ADOPTED_ROOT));
}

void folder_watch(App& app, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    // all_args reports the first failure in argument order, so a missing window is reported before
    // a bad root.
    auto decoded = all_args(calling_window(app, call), a.text("root"));
    if (!decoded) return call.responder.reject_text(decoded.error().message);
    auto& [window, root] = *decoded;
    // The callback keeps the window's label and a reference to app, not the Window pointer, so
    // every script goes through eval_in_window by label, and app must outlive the watch.
    auto page = [&app, label = window->label()](std::string_view script) {
        eval_in_window(app, label, std::string(script));
    };
    // These three shared values are the same ones folder_unwatch later hands back to stop the
    // watch.
    services::folder_watch(root, std::move(page), WATCHER, WATCH_ROOT, WATCH_SET_UP);
    call.responder.resolve(nullptr);
}

void folder_unwatch(App&, Invoke& call) {
    // Resolves null whether or not a watch was running.
    services::folder_unwatch(WATCHER, WATCH_ROOT, WATCH_SET_UP);
    call.responder.resolve(nullptr);
}

// Resolves with whatever file_server_base returns at the time of the call.
void folder_serve_base(App&, Invoke& call) { call.responder.resolve(file_server_base()); }

}  // namespace lirva::commands
