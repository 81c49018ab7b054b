/*
 * Drives publish_jump_list against a RecordingJumpList and checks the exact order of the
 * operations it calls and what each receives. With a title it builds one link, sets its title
 * through a property store, adds it to a collection and commits. With no title it opens the list
 * and removes it. A failure at any operation must stop the sequence there, and the error text must
 * name that step before the system's text.
 */
#include "desktop/jump_list_task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/whole_file.h"

namespace lirva::desktop {
namespace {

// Records each operation with what it was given, and fails the one named in fail_at.
class RecordingJumpList final : public platform::JumpList {
  public:
    // With an empty fail_at no operation's name matches, so every step succeeds.
    explicit RecordingJumpList(std::string fail_at = {}) : fail_at_(std::move(fail_at)) {}
    base::Result<void> open() override { return step("open"); }
    base::Result<void> remove() override { return step("remove"); }
    base::Result<void> begin() override { return step("begin"); }
    base::Result<void> create_link() override { return step("create_link"); }
    base::Result<void> set_path(const std::filesystem::path& p) override {
        return step("set_path", p.string());
    }
    base::Result<void> set_arguments(std::string_view a) override { return step("set_arguments", a); }
    base::Result<void> set_icon(const std::filesystem::path& f, int i) override {
        return step("set_icon", f.string() + "," + std::to_string(i));
    }
    base::Result<void> set_description(std::string_view t) override { return step("set_description", t); }
    base::Result<void> open_properties() override { return step("open_properties"); }
    base::Result<void> copy_title(std::string_view t) override { return step("copy_title", t); }
    base::Result<void> set_title() override { return step("set_title"); }
    base::Result<void> commit_properties() override { return step("commit_properties"); }
    base::Result<void> create_collection() override { return step("create_collection"); }
    base::Result<void> add_link() override { return step("add_link"); }
    base::Result<void> add_user_tasks() override { return step("add_user_tasks"); }
    base::Result<void> commit() override { return step("commit"); }

    std::vector<std::string> calls;

  private:
    // Logs the operation as name alone or as name(given), then fails only if this is the chosen
    // operation; an empty argument is logged without parentheses.
    base::Result<void> step(const std::string& name, std::string_view given = {}) {
        calls.push_back(given.empty() ? name : name + "(" + std::string(given) + ")");
        // -2147467259 is 0x80004005 read as a signed 32-bit number, matching the code in the text.
        if (name == fail_at_) return base::fail("Unspecified error (0x80004005)", -2147467259);
        return {};
    }
    std::string fail_at_;
};

TEST(JumpListTask, ATitleBuildsTheContinueTaskInOrderAndCommitsIt) {
    const std::string program = platform::current_executable().value().string();
    RecordingJumpList list;
    ASSERT_TRUE(publish_jump_list("Continue reading — Middlemarch", list));
    // Path and icon are both this test binary, with icon index 0.
    const std::vector<std::string> expected = {"open",
                                               "begin",
                                               "create_link",
                                               "set_path(" + program + ")",
                                               "set_arguments(--continue)",
                                               "set_icon(" + program + ",0)",
                                               "set_description(Open the book you were last reading)",
                                               "open_properties",
                                               "copy_title(Continue reading — Middlemarch)",
                                               "set_title",
                                               "commit_properties",
                                               "create_collection",
                                               "add_link",
                                               "add_user_tasks",
                                               "commit"};
    EXPECT_EQ(list.calls, expected);
}

TEST(JumpListTask, NoTitleRemovesTheList) {
    RecordingJumpList list;
    ASSERT_TRUE(publish_jump_list(std::nullopt, list));
    // Removal needs no link, title or commit.
    EXPECT_EQ(list.calls, (std::vector<std::string>{"open", "remove"}));
}

TEST(JumpListTask, EachFailureNamesItsStepAndNothingAfterItRuns) {
    // Each operation is paired with the step name its failure must carry.
    const struct {
        const char* operation;
        const char* step;
    } cases[] = {{"open", "DestinationList"},
                 {"begin", "BeginList"},
                 {"create_link", "ShellLink"},
                 {"set_path", "SetPath"},
                 {"set_arguments", "SetArguments"},
                 {"set_icon", "SetIconLocation"},
                 {"set_description", "SetDescription"},
                 {"open_properties", "IPropertyStore"},
                 {"copy_title", "SHStrDupW"},
                 {"set_title", "SetValue(PKEY_Title)"},
                 {"commit_properties", "Commit"},
                 {"create_collection", "ObjectCollection"},
                 {"add_link", "AddObject"},
                 {"add_user_tasks", "AddUserTasks"},
                 {"commit", "CommitList"}};
    for (const auto& c : cases) {
        RecordingJumpList list(c.operation);
        auto answer = publish_jump_list("a title", list);
        ASSERT_FALSE(answer) << c.operation;
        EXPECT_EQ(answer.error().message, std::string(c.step) + ": Unspecified error (0x80004005)");
        // The last logged call must be the failing one, so nothing ran after it; only the prefix
        // is compared because a logged call may carry its argument.
        EXPECT_EQ(list.calls.back().substr(0, std::string(c.operation).size()), c.operation);
    }
    // Removal has its own step name, which appears nowhere in the table.
    RecordingJumpList list("remove");
    EXPECT_EQ(publish_jump_list(std::nullopt, list).error().message,
              "DeleteList: Unspecified error (0x80004005)");
}

}  // namespace
}  // namespace lirva::desktop
