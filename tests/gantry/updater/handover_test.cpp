/*
 * Tests how a downloaded Windows installer is turned into a program and arguments, and how those
 * arguments are joined into one command line. input builds a HandoverInput with an installer path,
 * two relaunch arguments (one holding a space), the install mode, extra installer arguments and
 * system root C:\Windows.
 */
#include "handover.h"

#include <gtest/gtest.h>

namespace gantry::updater {
namespace {

using Args = std::vector<std::string>;

HandoverInput input(InstallerKind kind, InstallMode mode, Args installer_args = {}) {
    return {kind,
            "C:\\Temp\\gantry-update\\lirva.exe",
            {"--continue", "C:\\Books\\my book.epub"},
            WindowsSettings{mode, std::move(installer_args)},
            std::string("C:\\Windows")};
}

// For an executable the mode's switches come first (none for BasicUi), then /UPDATE /ARGS with the
// relaunch arguments, and the extra installer arguments last.
TEST(WindowsHandover, ExecutableInstallerArgumentsPerMode) {
    const struct {
        InstallMode mode;
        Args switches;
    } cases[] = {
        {InstallMode::Passive, {"/P", "/R"}}, {InstallMode::Quiet, {"/S", "/R"}}, {InstallMode::BasicUi, {}}};
    for (const auto& c : cases) {
        const auto h = windows_handover(input(InstallerKind::Executable, c.mode, {"/D=x"}));
        EXPECT_EQ(h.program, "C:\\Temp\\gantry-update\\lirva.exe");
        Args expected = c.switches;
        expected.insert(expected.end(),
                        {"/UPDATE", "/ARGS", "--continue", "C:\\Books\\my book.epub", "/D=x"});
        EXPECT_EQ(h.args, expected);
    }
    // When joined, only the argument holding a space is quoted.
    EXPECT_EQ(windows_command_line(windows_handover(input(InstallerKind::Executable, InstallMode::Passive))),
              "/P /R /UPDATE /ARGS --continue \"C:\\Books\\my book.epub\"");
}

// A package runs msiexec from System32 under the system root, with the mode's flag and
// /promptrestart, then the extra arguments, then the relaunch settings; inside LAUNCHAPPARGS the
// quotes around the spaced argument are doubled.
TEST(WindowsHandover, PackageGoesToMsiexecWithTheModesSwitch) {
    const struct {
        InstallMode mode;
        const char* flag;
    } cases[] = {
        {InstallMode::Passive, "/passive"}, {InstallMode::Quiet, "/quiet"}, {InstallMode::BasicUi, "/qb+"}};
    for (const auto& c : cases) {
        const auto h = windows_handover(input(InstallerKind::WindowsInstaller, c.mode, {"TARGETDIR=x"}));
        EXPECT_EQ(h.program, "C:\\Windows\\System32\\msiexec.exe");
        EXPECT_EQ(h.args, (Args{"/i", "C:\\Temp\\gantry-update\\lirva.exe", c.flag, "/promptrestart",
                                "TARGETDIR=x", "AUTOLAUNCHAPP=True",
                                "LAUNCHAPPARGS=\"--continue \"\"C:\\Books\\my book.epub\"\"\""}));
    }
    auto unset = input(InstallerKind::WindowsInstaller, InstallMode::Passive);
    // Without a system root the program is the bare msiexec.exe, and an installer path holding a
    // space gets quoted.
    unset.system_root.reset();
    unset.installer = "C:\\Temp\\dl\\lirva 2.msi";
    const auto h = windows_handover(unset);
    EXPECT_EQ(h.program, "msiexec.exe");
    EXPECT_EQ(windows_command_line(h),
              "/i \"C:\\Temp\\dl\\lirva 2.msi\" /passive /promptrestart AUTOLAUNCHAPP=True "
              "LAUNCHAPPARGS=\"--continue \"\"C:\\Books\\my book.epub\"\"\"");
}

// An argument is quoted when it is empty or holds a space or a quote; backslashes before a quote
// or before the closing quote are doubled. E.g. a, two backslashes, a quote and b gives five
// backslashes before the quote: four for the pair and one to escape the quote. Without a space or
// a quote, backslashes stay as they are.
TEST(WindowsHandover, CommandLineQuotingReadsBackAsTheArguments) {
    const struct {
        std::string arg;
        std::string written;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir with space\\", "\"C:\\dir with space\\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"C:\\no\\space", "C:\\no\\space"},
    };
    // The program "p" is left out of the joined text, so the written form holds only the one
    // argument.
    for (const auto& c : cases) EXPECT_EQ(windows_command_line({"p", {c.arg}}), c.written) << c.arg;
}

}  // namespace
}  // namespace gantry::updater
