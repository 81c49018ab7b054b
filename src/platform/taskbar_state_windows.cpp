#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include "platform/taskbar_state.h"

namespace lirva::platform {
namespace {

static_assert(sizeof(APPBARDATA) == 48, "the 64-bit layout of the taskbar's message record");

// No window and every field zero but the size and, for a change, the new state.
APPBARDATA app_bar_data(std::uint32_t bits = 0) {
    APPBARDATA data{};
    data.cbSize = sizeof(APPBARDATA);
    data.lParam = static_cast<LPARAM>(bits);
    return data;
}

class AppBarTaskbar final : public TaskbarState {
  public:
    bool has_auto_hide() const override { return true; }
    std::uint32_t read() override {
        APPBARDATA data = app_bar_data();
        return static_cast<std::uint32_t>(::SHAppBarMessage(ABM_GETSTATE, &data));
    }
    void write(std::uint32_t bits) override {
        APPBARDATA data = app_bar_data(bits);
        ::SHAppBarMessage(ABM_SETSTATE, &data);
    }
};

}  // namespace

TaskbarState& system_taskbar() {
    static AppBarTaskbar taskbar;
    return taskbar;
}

}  // namespace lirva::platform
