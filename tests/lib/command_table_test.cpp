/*
 * Tests the shell's command table. select_command must return the command whose name matches a
 * string exactly, including its length, and nothing for any other string. Each command is marked
 * Task or Sync. all_args merges per-parameter Results into a tuple.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/commands/command.h"
#include "lib/commands/dispatch.h"

namespace lirva {
namespace {

TEST(SelectCommand, EveryCommandSelectsItselfAndNothingElse) {
    // Each command name must select an entry whose own name matches it.
    const char* names[] = {"data_dir",          "open_auth",          "folder_pick",           "folder_list",
                           "opds_request",      "set_titlebar",       "check_update",          "folder_adopt",
                           "folder_watch",      "set_jump_list",      "install_update",        "folder_unwatch",
                           "taskbar_autohide",  "set_window_title",   "take_crash_report",     "folder_serve_base",
                           "take_opened_files", "open_default_apps",  "take_launch_action",    "clear_opened_files",
                           "set_window_backdrop", "set_taskbar_progress", "default_handler_state"};
    for (const char* name : names) {
        const Command* selected = select_command(name);
        ASSERT_NE(selected, nullptr) << name;
        EXPECT_EQ(selected->name, name);
    }
}

TEST(SelectCommand, NearMissesSelectNothing) {
    // None of these may match: a trailing space, a changed case, hyphens, a prefix, an empty
    // string, digit strings of ten and fifteen characters, an extra suffix, a plugin-style name or
    // a trailing newline.
    for (const char* name : {"data_dir ", "Data_dir", "data-dir", "take-launch-action", "data_di", "",
                             "0123456789", "012345678901234", "default_handler_state_", "plugin:app|name",
                             "folder_list\n"}) {
        EXPECT_EQ(select_command(name), nullptr) << '"' << name << '"';
    }
    // The length of 9 keeps the trailing NUL, so matching must compare whole lengths rather than
    // stopping at the NUL.
    EXPECT_EQ(select_command(std::string("data_dir\0", 9)), nullptr);
}

// Only these four run as tasks. folder_list is checked as a Sync example.
TEST(SelectCommand, TaskCommandsAreTheFourThatWait) {
    for (const char* name : {"folder_pick", "opds_request", "check_update", "install_update"})
        EXPECT_EQ(select_command(name)->runs, Runs::Task) << name;
    EXPECT_EQ(select_command("folder_list")->runs, Runs::Sync);
}

// Every argument is decoded, and the error reported is the first failure in parameter order,
// "second", not the last one. When all succeed, the values come back in order as a tuple.
TEST(AllArgs, ReportsTheFirstFailureInParameterOrder) {
    auto decoded = all_args(base::Result<int>(1), base::Result<int>(base::fail("second")),
                            base::Result<int>(base::fail("third")));
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message, "second");
    auto whole = all_args(base::Result<int>(1), base::Result<std::string>("x"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::get<1>(*whole), "x");
}

}  // namespace
}  // namespace lirva
