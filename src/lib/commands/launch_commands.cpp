// The page's drains of what the desktop handed over.
#include "lib/commands/bodies.h"
#include "lib/commands/command.h"
#include "lib/state.h"
#include "services/text/utf8_text.h"

namespace lirva::commands {

void take_opened_files(gantry::App&, gantry::Invoke& call) {
    gantry::Json paths = gantry::Json::array();
    for (const auto& path : services::take_opened_files(OPENED_FILES))
        paths.push_back(services::lossy_utf8(path.native()));
    call.responder.resolve(paths);
}

void clear_opened_files(gantry::App&, gantry::Invoke& call) {
    // Only what the page took: a book that arrived while it fetched those waits for its next drain.
    services::clear_taken_files(OPENED_FILES);
    call.responder.resolve(nullptr);
}

void take_launch_action(gantry::App&, gantry::Invoke& call) {
    call.responder.resolve(LAUNCH_CONTINUE.exchange(false));
}

}  // namespace lirva::commands
