// The hand-over through ShellExecuteW under Wine, to an installer of our own that records its command
// line.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "handover.h"
#include "temp_folder.h"

namespace gantry::updater {
namespace {

namespace fs = std::filesystem;

std::string recorded(const fs::path& record) {
    for (int i = 0; i < 1000 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class HandoverUnderWine : public ::testing::Test {
  protected:
    lirva::testing::TempFolder temp;
    const std::vector<std::string> program_args{"--continue", "C:\\Books\\my book.epub"};

    fs::path recorder_at(const fs::path& path) const {
        fs::create_directories(path.parent_path());
        fs::copy_file(RECORDING_INSTALLER, path);
        return path;
    }
};

TEST_F(HandoverUnderWine, ExecutableInstallerIsStartedWithTheUpdateArguments) {
    const HandoverInput input{InstallerKind::Executable, recorder_at(temp.path() / "dl" / "lirva-setup.exe"),
                              program_args, WindowsSettings{}, std::nullopt};
    ASSERT_TRUE(start_handover(input, {}));
    const std::string line = recorded(temp.path() / "dl" / "record.txt");
    EXPECT_TRUE(line.ends_with(" /P /R /UPDATE /ARGS --continue \"C:\\Books\\my book.epub\"")) << line;
}

TEST_F(HandoverUnderWine, PackageIsHandedToMsiexecInTheSystemFolder) {
    const auto root = temp.path() / "root";
    recorder_at(root / "System32" / "msiexec.exe");
    const auto package = temp.write("dl/lirva.msi", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    const HandoverInput input{InstallerKind::WindowsInstaller, package, program_args, WindowsSettings{},
                              root.string()};
    ASSERT_TRUE(start_handover(input, {}));
    const std::string line = recorded(root / "System32" / "record.txt");
    const std::string expected =
        " /passive /promptrestart AUTOLAUNCHAPP=True "
        "LAUNCHAPPARGS=\"--continue \"\"C:\\Books\\my book.epub\"\"\"";
    EXPECT_TRUE(line.ends_with(expected)) << line;
    EXPECT_NE(line.find(" /i " + windows_command_line({"", {package.string()}}) + " /passive"),
              std::string::npos)
        << line;
}

TEST_F(HandoverUnderWine, RefusalLeavesTheProgramRunning) {
    const HandoverInput input{InstallerKind::Executable, temp.path() / "missing.exe", program_args,
                              WindowsSettings{}, std::nullopt};
    const auto started = start_handover(input, {});
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().message.starts_with("the system did not start the installer"))
        << started.error().message;
}

}  // namespace
}  // namespace gantry::updater
