#pragma once
// The system taskbar's state bits: whether it hides itself and whether it stays on top.
#include <cstdint>

namespace lirva::platform {

inline constexpr std::uint32_t kTaskbarAutoHide = 1;
inline constexpr std::uint32_t kTaskbarAlwaysOnTop = 2;

class TaskbarState {
  public:
    virtual ~TaskbarState() = default;
    // False where the desktop has no common switch for hiding its panels.
    virtual bool has_auto_hide() const = 0;
    virtual std::uint32_t read() = 0;
    virtual void write(std::uint32_t bits) = 0;
};

// The running desktop's taskbar.
TaskbarState& system_taskbar();

}  // namespace lirva::platform
