#pragma once
// What a path names, links followed.
#include <filesystem>

namespace lirva::platform {

enum class FileKind {
    none,  // missing, or it cannot be examined
    regular,
    folder,
    other,  // a device, a FIFO, a socket
};

// A relative path is taken from the current directory; a path holding a NUL names nothing.
FileKind file_kind(const std::filesystem::path& path);

// True when path names a folder, links followed.
inline bool is_folder(const std::filesystem::path& path) { return file_kind(path) == FileKind::folder; }

}  // namespace lirva::platform
