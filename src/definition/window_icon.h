#pragma once
#include "gantry/context.h"

namespace lirva::definition {

// The icon that the framework gives the window when nothing else sets one: 16 x 16 RGBA.
gantry::Icon default_window_icon();

}  // namespace lirva::definition
