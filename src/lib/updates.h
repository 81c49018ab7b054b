#pragma once
#include "gantry/app.h"

namespace lirva {

// Registers the update module with the running application.
gantry::Result<void> register_update_module(gantry::App& app);

}  // namespace lirva
