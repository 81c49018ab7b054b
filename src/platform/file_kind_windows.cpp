/*
 * Classifies a path on Windows from a handle opened for attributes. A handle that is not on disk
 * is other, and a disk handle is folder or regular according to its directory attribute.
 */
#include "platform/file_kind.h"
#include "platform/native_windows.h"

namespace lirva::platform {

FileKind file_kind(const std::filesystem::path& path) {
    if (holds_nul(path)) return FileKind::none;
    File file = open_for_attributes(path);
    if (!file) return FileKind::none;
    if (::GetFileType(handle_of(file)) != FILE_TYPE_DISK) return FileKind::other;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle_of(file), &info)) return FileKind::none;
    return info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::folder : FileKind::regular;
}

}  // namespace lirva::platform
