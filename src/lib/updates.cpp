#include "lib/updates.h"

namespace lirva {

// Program updates are not in this build: registering succeeds and adds nothing.
base::Result<void> register_update_module(gantry::App&) { return {}; }

}  // namespace lirva
