#include "handover.h"

#include <algorithm>

namespace gantry::updater {
namespace {

// The path's text in UTF-8 on every system (path::string() is the ANSI code page on Windows).
std::string utf8(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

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

// One argument as CommandLineToArgvW reads it back: quoted when it holds a blank or a quote, with the
// backslashes before a quote doubled.
std::string quoted_argument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

// The program's arguments as one Windows Installer property value: its own command line, with the
// quotes doubled as msiexec expects inside a quoted value.
std::string property_value(const std::vector<std::string>& args) {
    std::string value;
    for (const auto& arg : args) value += (value.empty() ? "" : " ") + quoted_argument(arg);
    std::string doubled;
    for (char c : value) doubled += c == '"' ? std::string("\"\"") : std::string(1, c);
    return "\"" + doubled + "\"";
}

Handover executable(const HandoverInput& in) {
    Handover h{utf8(in.installer), executable_switches(in.windows.install_mode)};
    h.args.insert(h.args.end(), {"/UPDATE", "/ARGS"});
    h.args.insert(h.args.end(), in.program_args.begin(), in.program_args.end());
    h.args.insert(h.args.end(), in.windows.installer_args.begin(), in.windows.installer_args.end());
    return h;
}

Handover package(const HandoverInput& in) {
    const std::string msiexec = in.system_root ? *in.system_root + "\\System32\\msiexec.exe" : "msiexec.exe";
    Handover h{msiexec,
               {"/i", utf8(in.installer), package_switch(in.windows.install_mode), "/promptrestart"}};
    h.args.insert(h.args.end(), in.windows.installer_args.begin(), in.windows.installer_args.end());
    h.args.push_back("AUTOLAUNCHAPP=True");
    h.args.push_back("LAUNCHAPPARGS=" + property_value(in.program_args));
    h.verbatim_last = 1;
    return h;
}

}  // namespace

std::string windows_command_line(const Handover& handover) {
    std::string line;
    const std::size_t verbatim_from =
        handover.args.size() - std::min(handover.verbatim_last, handover.args.size());
    for (std::size_t i = 0; i < handover.args.size(); ++i)
        line += (line.empty() ? "" : " ") +
                (i >= verbatim_from ? handover.args[i] : quoted_argument(handover.args[i]));
    return line;
}

Handover windows_handover(const HandoverInput& input) {
    return input.kind == InstallerKind::WindowsInstaller ? package(input) : executable(input);
}

}  // namespace gantry::updater
