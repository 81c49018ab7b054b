// The jump list through the system's own COM objects. Wine carries some of them only in part; where it
// fails a call, the answer must still name the step and give the system's text in its form.
#include <windows.h>
// After windows.h, whose types it uses.
#include <gtest/gtest.h>
#include <oleauto.h>

#include <functional>
#include <regex>

#include "desktop/jump_list_task.h"
#include "platform/com_failure_windows.h"
#include "platform/whole_file.h"

namespace lirva::desktop {
namespace {

const std::regex kCodeText(R"(^(.*\S \(0x[0-9A-F]{8}\)|0x[0-9A-F]{8})$)");
const std::regex kStepFailure(
    R"(^(DestinationList|DeleteList|BeginList|current_exe|ShellLink|SetPath|SetArguments|SetIconLocation|)"
    R"(SetDescription|IPropertyStore|SHStrDupW|SetValue\(PKEY_Title\)|Commit|ObjectCollection|AddObject|)"
    R"(AddUserTasks|CommitList): (.*\S \(0x[0-9A-F]{8}\)|0x[0-9A-F]{8})$)");

void expect_published_or_step_failure(const base::Result<void>& answer) {
    if (answer) return;
    EXPECT_TRUE(std::regex_match(answer.error().message, kStepFailure)) << answer.error().message;
    EXPECT_NE(answer.error().code, 0);
}

TEST(JumpListWindows, PublishingAndRemovingRunTheRealObjects) {
    auto published = publish_jump_list("Continue reading — Middlemarch", *platform::system_jump_list({}));
    std::printf("publish: %s\n", published ? "done" : published.error().message.c_str());
    expect_published_or_step_failure(published);
    auto removed = publish_jump_list(std::nullopt, *platform::system_jump_list({}));
    std::printf("remove: %s\n", removed ? "done" : removed.error().message.c_str());
    expect_published_or_step_failure(removed);
}

// Wine's list refuses to begin, so the whole task never gets past its fourth step there; the link's own
// operations still run here on the real objects, in the order the task is built, up to the first one
// Wine refuses.
TEST(JumpListWindows, TheLinksOperationsRunOnTheRealObjects) {
    const std::filesystem::path program = platform::current_executable().value();
    auto list = platform::system_jump_list({});
    ASSERT_TRUE(list->open());
    const struct {
        const char* name;
        std::function<base::Result<void>()> run;
    } steps[] = {
        {"ShellLink", [&] { return list->create_link(); }},
        {"SetPath", [&] { return list->set_path(program); }},
        {"SetArguments", [&] { return list->set_arguments("--continue"); }},
        {"SetIconLocation", [&] { return list->set_icon(program, 0); }},
        {"SetDescription", [&] { return list->set_description("Open the book you were last reading"); }},
        {"IPropertyStore", [&] { return list->open_properties(); }},
        {"SHStrDupW", [&] { return list->copy_title("Continue reading \u2014 Middlemarch"); }},
        {"SetValue(PKEY_Title)", [&] { return list->set_title(); }},
        {"Commit", [&] { return list->commit_properties(); }},
        {"ObjectCollection", [&] { return list->create_collection(); }},
        {"AddObject", [&] { return list->add_link(); }},
    };
    for (const auto& step : steps) {
        auto done = step.run();
        std::printf("%s: %s\n", step.name, done ? "done" : done.error().message.c_str());
        if (!done) {
            EXPECT_TRUE(std::regex_match(done.error().message, kCodeText)) << step.name;
            break;
        }
    }
}

TEST(JumpListWindows, AFailedCallReadsAsTheSystemsTextAndItsCode) {
    EXPECT_TRUE(platform::com_result(S_OK));
    auto failed = platform::com_result(E_FAIL);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(std::regex_match(failed.error().message, std::regex(R"(^.*\S \(0x80004005\)$)")))
        << failed.error().message;
    EXPECT_EQ(failed.error().code, static_cast<int>(E_FAIL));
    // The description the failing object attached comes before the system's text for the code.
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(::CreateErrorInfo(&create), S_OK);
    create->SetDescription(const_cast<wchar_t*>(L"The list is busy.\r\n"));
    IErrorInfo* info = nullptr;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    ::SetErrorInfo(0, info);
    info->Release();
    create->Release();
    EXPECT_EQ(platform::com_result(E_FAIL).error().message, "The list is busy. (0x80004005)");
    // A code the system has no text for stands alone.
    EXPECT_EQ(platform::com_result(static_cast<HRESULT>(0xA0D01234)).error().message, "0xA0D01234");
}

}  // namespace
}  // namespace lirva::desktop
