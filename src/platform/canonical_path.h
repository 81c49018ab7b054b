#pragma once
// The one form in which the shell keeps, compares and reports paths: absolute, every link resolved,
// no "." or ".." components, every name as it is spelt on disk. Windows paths carry the
// extended-length prefix (\\?\C:\..., \\?\UNC\server\share\...); Linux has none, so there it is the
// plain absolute path.
#include <filesystem>

#include "base/result.h"
#include "platform/system_handle.h"

namespace lirva::platform {

// Resolves a file or folder; a relative path is taken from the current directory. The error is the
// system's text and code, e.g. "No such file or directory (os error 2)".
base::Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// The canonical path of the object an open file refers to. Fails when that object no longer has a
// name (it was deleted after being opened).
base::Result<std::filesystem::path> canonical_path_of(const File& file);

}  // namespace lirva::platform
