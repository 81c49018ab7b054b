#pragma once
// The desktop entry the package installs, from which the program writes the user's own entry.
#include <string_view>

namespace lirva {

std::string_view installed_desktop_entry();

}  // namespace lirva
