#pragma once
// Keeps each window's geometry and state in a JSON file in the application's config folder and puts
// it back when the window is created again.
#include <cstdint>
#include <memory>
#include <string>

#include "gantry/app.h"

namespace gantry::modules {

// Which kinds of window state the module keeps; combine with |.
namespace state_flags {
inline constexpr std::uint32_t SIZE = 1;
inline constexpr std::uint32_t POSITION = 2;
inline constexpr std::uint32_t MAXIMIZED = 4;
inline constexpr std::uint32_t VISIBLE = 8;
inline constexpr std::uint32_t DECORATIONS = 16;
inline constexpr std::uint32_t FULLSCREEN = 32;
inline constexpr std::uint32_t ALL = 63;
}  // namespace state_flags

// The module "window-state"; file_name lies in App::path().config_dir().
std::unique_ptr<Plugin> window_state(std::string file_name, std::uint32_t flags);

}  // namespace gantry::modules
