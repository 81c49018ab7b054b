#pragma once
// Appending to the shell's own small files in its data folder. Anything may have been put in their place
// (a folder, a FIFO, a link to a device), so only a regular file is written, a link in the last
// component is never followed and nothing blocks. They are read with base::read_regular_file.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace lirva::platform {

// Appends `bytes` in one write, creating the file, unless it already holds `cap` bytes or more.
// Other programs may read, write and delete it meanwhile. Answers whether the bytes were written.
base::Result<bool> append_own_file(const std::filesystem::path& path, std::string_view bytes,
                                   std::uint64_t cap);

}  // namespace lirva::platform
