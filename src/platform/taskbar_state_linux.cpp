#include "platform/taskbar_state.h"

namespace lirva::platform {
namespace {

// Each panel of a Linux desktop keeps its own hiding setting, in its own place, so there is no
// taskbar to hide: nothing is ever on, and nothing is changed.
class NoAutoHide final : public TaskbarState {
  public:
    bool has_auto_hide() const override { return false; }
    std::uint32_t read() override { return 0; }
    void write(std::uint32_t) override {}
};

}  // namespace

TaskbarState& system_taskbar() {
    static NoAutoHide taskbar;
    return taskbar;
}

}  // namespace lirva::platform
