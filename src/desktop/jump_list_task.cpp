/*
 * Publishes or removes the jump list's single "continue reading" task as a fixed chain of named
 * steps. Each step calls one method on the platform jump list. The steps share state only through
 * that list and a program path captured by reference, so their order must be kept.
 */
#include "desktop/jump_list_task.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/whole_file.h"

namespace lirva::desktop {
namespace {

struct Step {
    std::string_view name;
    std::function<base::Result<void>()> run;
};

// The first failing step ends the run, its name before the failure's own text.
base::Result<void> run_steps(std::initializer_list<Step> steps) {
    for (const Step& step : steps)
        if (auto done = step.run(); !done)
            return base::fail(std::string(step.name) + ": " + done.error().message, done.error().code);
    // An empty step list, or one in which every step succeeds, yields success.
    return {};
}

base::Result<void> build_task(std::string_view title, platform::JumpList& list) {
    // Filled in by the current_exe step and read by the SetPath and SetIconLocation steps, so it
    // must run before them.
    std::filesystem::path program;
    return run_steps({
        {"BeginList", [&] { return list.begin(); }},
        {"current_exe",
         [&]() -> base::Result<void> {
             auto found = platform::current_executable();
             // The platform's error is passed on unchanged so that run_steps can prefix it with
             // "current_exe: ".
             if (!found) return tl::unexpected(found.error());
             program = std::move(*found);
             return {};
         }},
        {"ShellLink", [&] { return list.create_link(); }},
        {"SetPath", [&] { return list.set_path(program); }},
        {"SetArguments", [&] { return list.set_arguments(kContinueArgument); }},
        {"SetIconLocation", [&] { return list.set_icon(program, 0); }},
        {"SetDescription", [&] { return list.set_description(kContinueDescription); }},
        {"IPropertyStore", [&] { return list.open_properties(); }},
        {"SHStrDupW", [&] { return list.copy_title(title); }},
        {"SetValue(PKEY_Title)", [&] { return list.set_title(); }},
        {"Commit", [&] { return list.commit_properties(); }},
        {"ObjectCollection", [&] { return list.create_collection(); }},
        {"AddObject", [&] { return list.add_link(); }},
        {"AddUserTasks", [&] { return list.add_user_tasks(); }},
        {"CommitList", [&] { return list.commit(); }},
    });
}

}  // namespace

base::Result<void> publish_jump_list(std::optional<std::string_view> title, platform::JumpList& list) {
    // Opening the list comes first whether the task is published or the list removed; a failure
    // there reads "DestinationList: ...".
    if (auto opened = run_steps({{"DestinationList", [&] { return list.open(); }}}); !opened) return opened;
    if (!title) return run_steps({{"DeleteList", [&] { return list.remove(); }}});
    return build_task(*title, list);
}

}  // namespace lirva::desktop
