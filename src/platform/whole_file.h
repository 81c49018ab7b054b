#pragma once
// Small files the shell writes at once, and the path of the running program.
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace lirva::platform {

// Creates or replaces the file with exactly these bytes; the error carries the system's words and code.
base::Result<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// The full path of the running executable, or of the one that has since replaced it at the same place;
// fails when no program is there any more.
base::Result<std::filesystem::path> current_executable();

}  // namespace lirva::platform
