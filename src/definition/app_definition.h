#pragma once
#include <memory>

#include "gantry/assets.h"
#include "gantry/context.h"

namespace lirva::definition {

// The whole application definition, built around the page files that the start function embedded.
// Panics when the version does not parse or a window pattern does not compile.
gantry::Context app_definition(std::shared_ptr<const gantry::Assets> assets);

}  // namespace lirva::definition
