// Which book types open with Lirva, and the system's default-apps settings.
#include "lib/commands/bodies.h"
#include "lib/commands/command.h"

namespace lirva::commands {

using gantry::App;
using gantry::Invoke;

void default_handler_state(App&, Invoke& call) { reject_not_built(call); }

void open_default_apps(App&, Invoke& call) { reject_not_built(call); }

}  // namespace lirva::commands
