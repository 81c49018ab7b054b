#include "handover.h"

namespace gantry::updater {
namespace {

std::vector<std::string> executable_switches(InstallMode mode) {
    switch (mode) {
        case InstallMode::Passive:
            return {"/P", "/R"};
        case InstallMode::Quiet:
            return {"/S", "/R"};
        case InstallMode::BasicUi:
            return {};
    }
    return {};
}

std::string package_switch(InstallMode mode) {
    switch (mode) {
        case InstallMode::Passive:
            return "/passive";
        case InstallMode::Quiet:
            return "/quiet";
        case InstallMode::BasicUi:
            return "/qb+";
    }
    return "";
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

Handover executable(const HandoverInput& in) {
    Handover h{in.installer.string(), executable_switches(in.windows.install_mode)};
    h.args.insert(h.args.end(), {"/UPDATE", "/ARGS"});
    h.args.insert(h.args.end(), in.program_args.begin(), in.program_args.end());
    h.args.insert(h.args.end(), in.windows.installer_args.begin(), in.windows.installer_args.end());
    return h;
}

Handover package(const HandoverInput& in) {
    const std::string msiexec = in.system_root ? *in.system_root + "\\System32\\msiexec.exe" : "msiexec.exe";
    Handover h{msiexec,
               {"/i", in.installer.string(), package_switch(in.windows.install_mode), "/promptrestart"}};
    h.args.insert(h.args.end(), in.windows.installer_args.begin(), in.windows.installer_args.end());
    h.args.push_back("AUTOLAUNCHAPP=True");
    h.args.push_back("LAUNCHAPPARGS=\"" + joined(in.program_args) + "\"");
    return h;
}

}  // namespace

Handover windows_handover(const HandoverInput& input) {
    return input.kind == InstallerKind::WindowsInstaller ? package(input) : executable(input);
}

}  // namespace gantry::updater
