#pragma once
#include <string_view>

#include "gantry/context.h"

namespace lirva::definition {

// The one window's label: the shell finds its window by it and the page's grants name it.
inline constexpr std::string_view kMainWindowLabel = "main";

gantry::WindowConfig main_window_config();

}  // namespace lirva::definition
