#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdint>

#include "base/wide_text.h"
#include "handover.h"

namespace gantry::updater {

base::Result<void> start_handover(const HandoverInput& input, const std::filesystem::path&) {
    if (input.kind == InstallerKind::DebianPackage) return base::fail("invalid updater binary format");
    const Handover handover = windows_handover(input);
    const std::wstring program = base::wide_from_utf8(handover.program);
    const std::wstring parameters = base::wide_from_utf8(windows_command_line(handover));
    HINSTANCE result =
        ::ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
    // ShellExecute answers a number dressed as a handle: 32 or less is a failure code. The program keeps
    // running then, so the reader can try again.
    const auto code = reinterpret_cast<std::intptr_t>(result);
    if (code > 32) return {};
    return base::fail("the system did not start the installer (" + std::to_string(code) + ")",
                      static_cast<int>(code));
}

}  // namespace gantry::updater
