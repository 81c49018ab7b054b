// The page's drains of what the desktop handed over.
#include "lib/commands/bodies.h"
#include "lib/commands/command.h"
#include "lib/state.h"
#include "services/text/utf8_text.h"

namespace lirva::commands {

void take_opened_files(gantry::App&, gantry::Invoke& call) {
    gantry::Json paths = gantry::Json::array();
    if (auto queue = OPENED_FILES.lock())
        for (const auto& path : **queue) paths.push_back(services::lossy_utf8(path.native()));
    call.responder.resolve(paths);
}

void clear_opened_files(gantry::App&, gantry::Invoke& call) {
    if (auto queue = OPENED_FILES.lock()) (*queue)->clear();
    call.responder.resolve(nullptr);
}

void take_launch_action(gantry::App&, gantry::Invoke& call) { call.responder.resolve(LAUNCH_CONTINUE.exchange(false)); }

}  // namespace lirva::commands
