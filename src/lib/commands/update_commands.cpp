// Program updates.
#include "lib/commands/bodies.h"
#include "lib/commands/command.h"

namespace lirva::commands {

void check_update(gantry::App&, gantry::Invoke& call) { reject_not_built(call); }

void install_update(gantry::App&, gantry::Invoke& call) { reject_not_built(call); }

}  // namespace lirva::commands
