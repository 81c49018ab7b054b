/*
 * Enumerates one folder on Linux through a directory stream opened on a descriptor. open and
 * open_child each wrap their stream in a State; next reads records, skips the two dot names, and
 * takes folder-ness from the record's type or, when it is absent, from an fstatat that does not
 * follow links. Entries made here carry no recorded metadata, so metadata always runs fstatat
 * relative to this stream's descriptor.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "base/system_error.h"
#include "base/unique_fd.h"
#include "platform/directory_entries.h"

namespace lirva::platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using FolderStream = std::unique_ptr<DIR, CloseDir>;

base::Result<FolderStream> stream_of(int fd) {
    // A failed open or openat arrives here as -1, with its errno still set.
    if (fd < 0) return base::system_failure(errno);
    // Held until fdopendir succeeds, so the descriptor is closed if that call fails.
    base::UniqueFd owned(fd);
    DIR* dir = ::fdopendir(owned.get());
    if (!dir) return base::system_failure(errno);
    owned.release();  // the stream owns the descriptor now
    return FolderStream(dir);
}

bool is_dot_or_dotdot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Saturates instead of overflowing for the far-off times some file systems can store.
FileTime file_time(const timespec& time) {
    using Ticks = FileTime::duration;
    constexpr std::int64_t kTicksPerSecond = Ticks::period::den;
    // The largest whole-second count whose ticks still fit in int64 with room for the nanosecond
    // part, about 9.22e11 seconds.
    constexpr std::int64_t kLimit = std::numeric_limits<Ticks::rep>::max() / kTicksPerSecond - 1;
    if (time.tv_sec > kLimit) return FileTime::max();
    if (time.tv_sec < -kLimit) return FileTime::min();
    // tv_nsec lies in [0, 1e9), so dividing it by 100 adds 0 to 9,999,999 ticks; for example, 1 s
    // and 500 ns give 10,000,005 ticks.
    return FileTime(Ticks(time.tv_sec * kTicksPerSecond + time.tv_nsec / (1'000'000'000 / kTicksPerSecond)));
}

}  // namespace

struct DirectoryEntries::State {
    FolderStream dir;
    int fd() const { return ::dirfd(dir.get()); }

    bool is_real_folder(const dirent& entry) const {
        if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
        // Some file systems leave the type out of the record; ask for it without following a link.
        struct stat info;
        // A failed look-up, such as for an entry removed meanwhile, counts the entry as a file.
        if (::fstatat(fd(), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
        return S_ISDIR(info.st_mode);
    }
};

DirectoryEntries::DirectoryEntries(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryEntries::DirectoryEntries(DirectoryEntries&&) noexcept = default;
DirectoryEntries& DirectoryEntries::operator=(DirectoryEntries&&) noexcept = default;
DirectoryEntries::~DirectoryEntries() = default;

base::Result<DirectoryEntries> DirectoryEntries::open(const std::filesystem::path& folder) {
    // c_str would stop at an inner NUL and open a different path, so such a path is refused.
    if (folder.native().find('\0') != std::string::npos) return base::system_failure(EINVAL);
    auto stream = stream_of(::open(folder.c_str(), kFolderFlags));
    if (!stream) return tl::unexpected(stream.error());
    return DirectoryEntries(std::make_unique<State>(State{std::move(*stream)}));
}

base::Result<DirectoryEntries> DirectoryEntries::open_child(const DirectoryEntry& entry) const {
    // O_NOFOLLOW fails on a symlink and O_DIRECTORY fails on anything that is not a folder, so
    // only a real sub-folder opens.
    auto stream = stream_of(::openat(state_->fd(), entry.name.c_str(), kFolderFlags | O_NOFOLLOW));
    if (!stream) return tl::unexpected(stream.error());
    return DirectoryEntries(std::make_unique<State>(State{std::move(*stream)}));
}

std::optional<DirectoryEntry> DirectoryEntries::next() {
    for (;;) {
        const dirent* entry = ::readdir(state_->dir.get());
        // readdir returns null both at the end and on an error, and either one ends the
        // enumeration.
        if (!entry) return std::nullopt;
        if (is_dot_or_dotdot(entry->d_name)) continue;
        return DirectoryEntry{entry->d_name, state_->is_real_folder(*entry), std::nullopt};
    }
}

base::Result<EntryMetadata> DirectoryEntries::metadata(const DirectoryEntry& entry) const {
    if (entry.recorded) return *entry.recorded;
    struct stat info;
    if (::fstatat(state_->fd(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return base::system_failure(errno);
    return EntryMetadata{static_cast<std::uint64_t>(info.st_size), file_time(info.st_mtim)};
}

}  // namespace lirva::platform
