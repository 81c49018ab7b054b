/*
 * Checks set_taskbar_autohide and restore_taskbar_autohide against a fake taskbar and a marker
 * file in a temp data folder. The marker records that this program, not the reader, turned
 * auto-hide on. It is written before the bit is set, and only its presence lets the bit be cleared
 * later, either by turning off or by the restore on the next start. Turning on returns true only
 * while the program holds auto-hide; the reader's own setting is neither claimed nor undone, and a
 * desktop with no switch is never written.
 */
#include "desktop/taskbar_autohide.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_folder.h"

namespace lirva::desktop {
namespace {

using platform::kTaskbarAlwaysOnTop;
using platform::kTaskbarAutoHide;

// The system's taskbar state as a value the test sets and reads back.
class FakeTaskbar final : public platform::TaskbarState {
  public:
    // bits is the state read and written, switchable answers has_auto_hide, and writes counts
    // writes so tests can prove nothing changed.
    explicit FakeTaskbar(std::uint32_t bits, bool switchable = true) : bits(bits), switchable(switchable) {}
    bool has_auto_hide() const override { return switchable; }
    std::uint32_t read() override { return bits; }
    void write(std::uint32_t new_bits) override {
        bits = new_bits;
        ++writes;
    }
    std::uint32_t bits;
    bool switchable;
    int writes = 0;
};

class TaskbarAutoHide : public ::testing::Test {
  protected:
    std::filesystem::path marker() const { return folder.path() / "taskbar-autohide.marker"; }
    bool marker_exists() const { return std::filesystem::exists(marker()); }
    // Uses the temp folder as the data folder; the result is true while this program holds
    // auto-hide.
    base::Result<bool> set(bool on, FakeTaskbar& taskbar) const {
        return set_taskbar_autohide(folder.path(), on, taskbar);
    }
    testing::TempFolder folder;
};

TEST_F(TaskbarAutoHide, TurningOnWritesTheMarkerThenHidesAndASecondCallChangesNothing) {
    FakeTaskbar taskbar(kTaskbarAlwaysOnTop);
    EXPECT_EQ(set(true, taskbar), true);
    EXPECT_EQ(taskbar.bits, kTaskbarAlwaysOnTop | kTaskbarAutoHide);
    std::ifstream in(marker(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(text, "Lirva turned on taskbar auto-hide; remove it on the next launch.");
    // 64 bytes, with no line ending, read in binary so nothing is translated.
    EXPECT_EQ(text.size(), 64u);

    EXPECT_EQ(set(true, taskbar), true);
    // Already holding auto-hide, the second call does not write the taskbar again.
    EXPECT_EQ(taskbar.writes, 1);
}

TEST_F(TaskbarAutoHide, TheReadersOwnAutoHideIsNeitherClaimedNorUndone) {
    FakeTaskbar taskbar(kTaskbarAutoHide | kTaskbarAlwaysOnTop);
    // Auto-hide that is on without a marker is the reader's, so it is not claimed, and turning off
    // leaves it.
    EXPECT_EQ(set(true, taskbar), false);
    EXPECT_FALSE(marker_exists());
    EXPECT_EQ(set(false, taskbar), false);
    EXPECT_EQ(taskbar.bits, kTaskbarAutoHide | kTaskbarAlwaysOnTop);
    EXPECT_EQ(taskbar.writes, 0);
}

TEST_F(TaskbarAutoHide, TurningOffWithTheMarkerClearsOnlyTheAutoHideBitAndTheMarker) {
    FakeTaskbar taskbar(kTaskbarAlwaysOnTop);
    ASSERT_EQ(set(true, taskbar), true);
    EXPECT_EQ(set(false, taskbar), false);
    // Always-on-top survives; only the auto-hide bit is cleared.
    EXPECT_EQ(taskbar.bits, kTaskbarAlwaysOnTop);
    EXPECT_FALSE(marker_exists());
}

TEST_F(TaskbarAutoHide, TheMarkerDecidesEvenWhenTheReaderHidTheTaskbarMeanwhile) {
    folder.write("taskbar-autohide.marker");
    FakeTaskbar taskbar(kTaskbarAutoHide);
    EXPECT_EQ(set(false, taskbar), false);
    // With the marker present the bit is cleared, even if the reader has since chosen auto-hide
    // too.
    EXPECT_EQ(taskbar.bits, 0u);
}

TEST_F(TaskbarAutoHide, AStartAfterAKilledRunUndoesItsAutoHideAndLeavesTheReadersAlone) {
    folder.write("taskbar-autohide.marker");
    FakeTaskbar left_on(kTaskbarAutoHide | kTaskbarAlwaysOnTop);
    // Restore with a marker clears the bit and removes the marker.
    restore_taskbar_autohide(folder.path(), left_on);
    EXPECT_EQ(left_on.bits, kTaskbarAlwaysOnTop);
    EXPECT_FALSE(marker_exists());

    FakeTaskbar readers_own(kTaskbarAutoHide);
    // The marker is gone now, so the reader's auto-hide stays and nothing is written.
    restore_taskbar_autohide(folder.path(), readers_own);
    EXPECT_EQ(readers_own.writes, 0);
}

TEST_F(TaskbarAutoHide, AnUnwritableMarkerRejectsWithTheSystemsWordsAndLeavesTheTaskbar) {
    // A directory at the marker's path makes writing the marker fail.
    std::filesystem::create_directory(marker());
    FakeTaskbar taskbar(0);
    auto answer = set(true, taskbar);
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().code, 0);
    EXPECT_NE(answer.error().message.find("(os error "), std::string::npos) << answer.error().message;
    // The marker is written first, so its failure leaves the taskbar unwritten.
    EXPECT_EQ(taskbar.writes, 0);
}

TEST_F(TaskbarAutoHide, AnUnnamedDataFolderRejectsWithItsOwnTextAndRestoreStaysSilent) {
    FakeTaskbar taskbar(kTaskbarAutoHide);
    for (bool on : {true, false}) {
        // The data folder arrives as a failed result, and its text is passed on unchanged for both
        // directions.
        auto answer = set_taskbar_autohide(base::fail("unknown path"), on, taskbar);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message, "unknown path");
    }
    // restore returns nothing, so only the lack of writes can be checked.
    restore_taskbar_autohide(base::fail("unknown path"), taskbar);
    EXPECT_EQ(taskbar.writes, 0);
}

// A desktop without a common switch: nothing is held, yet a marker from elsewhere is still cleared.
TEST_F(TaskbarAutoHide, WithoutASwitchNothingIsHeldAndAFoundMarkerIsCleared) {
    FakeTaskbar taskbar(0, false);
    // Without a switch, turning on holds nothing and writes no marker.
    EXPECT_EQ(set(true, taskbar), false);
    EXPECT_FALSE(marker_exists());
    folder.write("taskbar-autohide.marker");
    restore_taskbar_autohide(folder.path(), taskbar);
    EXPECT_FALSE(marker_exists());
    EXPECT_EQ(taskbar.writes, 0);
}

// The running system's own taskbar: here no switch at all; under Wine the real SHAppBarMessage.
TEST_F(TaskbarAutoHide, TheSystemsTaskbarFollowsTheSameRules) {
    // This is the real taskbar of whatever system runs the test, so only relations between the
    // results are checked, not fixed values.
    platform::TaskbarState& taskbar = platform::system_taskbar();
    const std::uint32_t before = taskbar.read();
    const bool hidden_before = taskbar.has_auto_hide() && (before & kTaskbarAutoHide);
    auto on = set_taskbar_autohide(folder.path(), true, taskbar);
    ASSERT_TRUE(on);
    std::printf("taskbar: switch %d, state before %u, after %u, held %d\n", taskbar.has_auto_hide(), before,
                taskbar.read(), *on);
    EXPECT_EQ(*on, marker_exists());
    // The program holds auto-hide exactly when there is a switch and the reader had not hidden the
    // taskbar already.
    EXPECT_EQ(*on, taskbar.has_auto_hide() && !hidden_before);
    // Turning off returns false and removes any marker, which also puts the taskbar back.
    EXPECT_EQ(set_taskbar_autohide(folder.path(), false, taskbar), false);
    EXPECT_FALSE(marker_exists());
}

}  // namespace
}  // namespace lirva::desktop
