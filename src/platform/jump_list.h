#pragma once
// The one task of the program's jump list (the menu of its taskbar button), built one operation at a
// time so that the caller can name the operation that failed. Nothing reaches the desktop before
// commit(); an instance dropped earlier leaves the published list as it was.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lirva::platform {

class JumpList {
  public:
    virtual ~JumpList() = default;
    // Each failure carries the system's own description of it and its code.
    virtual base::Result<void> open() = 0;
    // Removes the published list at once; the other operations are then not used.
    virtual base::Result<void> remove() = 0;
    virtual base::Result<void> begin() = 0;
    virtual base::Result<void> create_link() = 0;
    virtual base::Result<void> set_path(const std::filesystem::path& program) = 0;
    virtual base::Result<void> set_arguments(std::string_view arguments) = 0;
    virtual base::Result<void> set_icon(const std::filesystem::path& file, int index) = 0;
    virtual base::Result<void> set_description(std::string_view text) = 0;
    virtual base::Result<void> open_properties() = 0;
    virtual base::Result<void> copy_title(std::string_view title) = 0;
    virtual base::Result<void> set_title() = 0;
    virtual base::Result<void> commit_properties() = 0;
    virtual base::Result<void> create_collection() = 0;
    virtual base::Result<void> add_link() = 0;
    virtual base::Result<void> add_user_tasks() = 0;
    virtual base::Result<void> commit() = 0;
};

// Where a desktop keeps the list in the program's desktop entry: the entry's name (the application
// identifier) and the text of the entry that the program installs. Windows keeps it elsewhere and
// does not use them.
struct DesktopEntry {
    std::string name;
    std::string installed_text;
};

std::unique_ptr<JumpList> system_jump_list(const DesktopEntry& entry);

}  // namespace lirva::platform
