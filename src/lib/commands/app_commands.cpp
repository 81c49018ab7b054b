// The data folder and the crash note.
#include "lib/commands/bodies.h"
#include "lib/commands/command.h"
#include "lib/crash_note.h"
#include "services/text/utf8_text.h"

namespace lirva::commands {

void data_dir(gantry::App& app, gantry::Invoke& call) {
    auto folder = app.path().local_data_dir();
    // A missing data folder rejects with fixed text, not with the path lookup's own error.
    if (!folder) return call.responder.reject_text("unknown path");
    call.responder.resolve(services::lossy_utf8(folder->string()));
}

// The note is deleted once read, so a second call resolves an empty list.
void take_crash_report(gantry::App&, gantry::Invoke& call) { call.responder.resolve(lirva::take_crash_report()); }

}  // namespace lirva::commands
