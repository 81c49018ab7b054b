#pragma once
// The shell's own small files in its data folder. Anything may have been put in their place (a folder,
// a FIFO, a link to a device), so only a regular file is read or written, a link in the last component
// is never followed, nothing blocks, and a read never takes more than it was allowed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lirva::platform {

struct OwnFileText {
    std::string bytes;  // at most the limit asked for
    bool whole;         // false when the file held more than that
};

// Reads the file's first `limit` bytes; fails for anything that is not a regular file.
base::Result<OwnFileText> read_own_file(const std::filesystem::path& path, std::size_t limit);

// Appends `bytes` in one write, creating the file, unless it already holds `cap` bytes or more.
// Other programs may read, write and delete it meanwhile. Answers whether the bytes were written.
base::Result<bool> append_own_file(const std::filesystem::path& path, std::string_view bytes,
                                   std::uint64_t cap);

}  // namespace lirva::platform
