/*
 * Classifies a path on Linux with stat, which follows links; any stat failure reads as none.
 */
#include <sys/stat.h>

#include "platform/file_kind.h"

namespace lirva::platform {

FileKind file_kind(const std::filesystem::path& path) {
    // c_str would cut the path short at the NUL.
    if (path.native().find('\0') != std::string::npos) return FileKind::none;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return FileKind::none;
    if (S_ISREG(info.st_mode)) return FileKind::regular;
    if (S_ISDIR(info.st_mode)) return FileKind::folder;
    return FileKind::other;
}

}  // namespace lirva::platform
