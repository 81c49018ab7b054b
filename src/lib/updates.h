#pragma once
#include "gantry/app.h"

namespace lirva {

// Registers the update module with the running application.
base::Result<void> register_update_module(gantry::App& app);

}  // namespace lirva
