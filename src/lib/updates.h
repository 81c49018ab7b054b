#pragma once
#include "gantry/app.h"
#include "gantry/updater/updater.h"

namespace lirva {

// Registers the update module with the running application; it reads its own settings.
base::Result<void> register_update_module(gantry::App& app);

// An updater built from the registered module's settings.
base::Result<gantry::updater::Updater> app_updater(gantry::App& app);

}  // namespace lirva
