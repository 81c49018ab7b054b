/*
 * Passes an attribute to the Desktop Window Manager, always as a four-byte DWORD, and turns a
 * failing HRESULT into an error carrying its code.
 */
#include <windows.h>
// After windows.h, whose types it uses.
#include <dwmapi.h>

#include "platform/window_attributes.h"

namespace lirva::platform {

base::Result<void> set_window_attribute(void* window, WindowAttribute attribute, std::uint32_t value) {
    const DWORD data = value;
    const HRESULT result =
        ::DwmSetWindowAttribute(static_cast<HWND>(window), static_cast<DWORD>(attribute), &data, sizeof data);
    if (SUCCEEDED(result)) return {};
    return base::fail("DwmSetWindowAttribute failed", static_cast<int>(result));
}

}  // namespace lirva::platform
