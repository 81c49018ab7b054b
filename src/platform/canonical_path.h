#pragma once
// The one form in which the shell keeps, compares and reports paths: absolute, every link resolved,
// no "." or ".." components. Linux has no extended-length prefix, so this is the plain absolute path.
#include <filesystem>

#include "base/result.h"

namespace lirva::platform {

// Resolves a file or folder; a relative path is taken from the current directory. The error is the
// system's text, e.g. "No such file or directory (os error 2)".
base::Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// The canonical path of the object an open descriptor refers to. Fails when that object no longer has
// a name (it was deleted after being opened) or is not a file-system object.
base::Result<std::filesystem::path> canonical_path_of_fd(int fd);

// True when path names a folder, links followed.
bool is_folder(const std::filesystem::path& path);

}  // namespace lirva::platform
