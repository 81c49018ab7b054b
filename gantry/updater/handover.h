#pragma once
// The program an installer is handed over with, and its arguments, for each installer kind and mode.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gantry/updater/settings.h"
#include "installer_kind.h"

namespace gantry::updater {

struct Handover {
    std::string program;
    std::vector<std::string> args;
    // How many of the last arguments are already written for the command line (a Windows Installer
    // property with its value in double quotes).
    std::size_t verbatim_last = 0;
};

struct HandoverInput {
    InstallerKind kind;
    std::filesystem::path installer;        // the verified file
    std::vector<std::string> program_args;  // the running program's arguments without its path
    WindowsSettings windows;
    std::optional<std::string> system_root;  // SYSTEMROOT, for msiexec
};

// Windows: the installer itself, or msiexec for a package, with the mode's switches.
Handover windows_handover(const HandoverInput& input);

// The arguments joined by single spaces, each quoted as the Windows command-line rules need unless it is
// verbatim.
std::string windows_command_line(const Handover& handover);

// Starts the hand-over detached from this process; the caller then ends the program. On Linux the
// package goes to the privileged package installer, and the program is started again with its
// arguments once that has finished.
base::Result<void> start_handover(const HandoverInput& input,
                                  const std::filesystem::path& privileged_installer);

}  // namespace gantry::updater
