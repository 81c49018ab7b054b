#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/directory_entries.h"
#include "base/system_error.h"
#include "base/unique_fd.h"

namespace lirva::platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool is_dot_or_dotdot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

base::Result<DirectoryEntries> DirectoryEntries::adopt(int fd) {
    if (fd < 0) return base::system_failure(errno);
    base::UniqueFd owned(fd);
    DIR* dir = ::fdopendir(owned.get());
    if (!dir) return base::system_failure(errno);
    owned.release();  // the stream owns the descriptor now
    return DirectoryEntries(dir);
}

base::Result<DirectoryEntries> DirectoryEntries::open(const std::filesystem::path& folder) {
    if (folder.native().find('\0') != std::string::npos) return base::system_failure(EINVAL);
    return adopt(::open(folder.c_str(), kFolderFlags));
}

base::Result<DirectoryEntries> DirectoryEntries::open_child(const std::string& name) const {
    return adopt(::openat(::dirfd(dir_.get()), name.c_str(), kFolderFlags | O_NOFOLLOW));
}

bool DirectoryEntries::is_real_folder(const struct dirent& entry) const {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    // Some file systems leave the type out of the record; ask for it without following a link.
    struct stat info;
    if (::fstatat(::dirfd(dir_.get()), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISDIR(info.st_mode);
}

std::optional<DirectoryEntry> DirectoryEntries::next() {
    for (;;) {
        const struct dirent* entry = ::readdir(dir_.get());
        if (!entry) return std::nullopt;
        if (is_dot_or_dotdot(entry->d_name)) continue;
        return DirectoryEntry{entry->d_name, is_real_folder(*entry)};
    }
}

base::Result<EntryMetadata> DirectoryEntries::metadata(const std::string& name) const {
    struct stat info;
    if (::fstatat(::dirfd(dir_.get()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return base::system_failure(errno);
    return EntryMetadata{static_cast<std::uint64_t>(info.st_size), info.st_mtim};
}

}  // namespace lirva::platform
