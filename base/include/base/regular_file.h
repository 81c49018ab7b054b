#pragma once
// The one way the shell reads a file that lies in the user's folders or its own: anything may have been
// put in its place (a folder, a FIFO, a link to a device, a file of gigabytes), so only a regular file
// is read, nothing blocks, and a read never takes more than it was allowed.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace base {

struct FileText {
    std::string bytes;  // at most the limit asked for
    bool whole;         // false when the file held more than that
};

// Reads the file's first `limit` bytes; fails for anything that is not a regular file. Here a link is
// followed only to a regular file, and what it names is never opened otherwise; on Windows a link is
// not followed at all.
Result<FileText> read_regular_file(const std::filesystem::path& path, std::size_t limit);

// The whole file, when it is a regular file of at most `limit` bytes; anything else counts as absent.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace base
