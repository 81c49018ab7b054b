#include <limits>
#include <memory>

#include "base/wide_text.h"
#include "platform/directory_entries.h"
#include "platform/native_windows.h"

namespace lirva::platform {
namespace {

struct FindCloser {
    void operator()(HANDLE find) const { ::FindClose(find); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

// FILETIME counts 100 ns ticks from 1601-01-01 UTC.
constexpr std::int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;

bool is_dot_or_dotdot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

std::wstring joined(const std::wstring& folder, std::wstring_view name) {
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path.push_back(L'\\');
    path.append(name);
    return path;
}

// Links and junctions (name-surrogate reparse points) are files; other reparse points, such as
// cloud placeholders, are the folders they stand for. Wine leaves the tag out of the record, and a
// reparse point that names no tag is taken for a link.
bool is_real_folder(const WIN32_FIND_DATAW& record) {
    if (!(record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (!(record.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    const DWORD tag = record.dwReserved0;
    return tag != 0 && !IsReparseTagNameSurrogate(tag);
}

FileTime file_time(const FILETIME& time) {
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    if (ticks > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return FileTime::max();
    return FileTime(FileTime::duration(static_cast<std::int64_t>(ticks) - kTicksFrom1601To1970));
}

DirectoryEntry entry_of(const WIN32_FIND_DATAW& record) {
    const std::uint64_t size = (std::uint64_t{record.nFileSizeHigh} << 32) | record.nFileSizeLow;
    return DirectoryEntry{base::utf8_from_wide(record.cFileName), is_real_folder(record),
                          EntryMetadata{size, file_time(record.ftLastWriteTime)}};
}

HANDLE find_first(const std::wstring& pattern, WIN32_FIND_DATAW& record) {
    return ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &record, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
}

}  // namespace

struct DirectoryEntries::State {
    std::wstring folder;
    FindHandle find;
    WIN32_FIND_DATAW record;
    bool pending;  // the record holds an entry not handed out yet

    bool advance() {
        pending = find && ::FindNextFileW(find.get(), &record);
        // At the end, and after a failure part-way, the enumeration is over.
        if (!pending) find.reset();
        return pending;
    }
};

DirectoryEntries::DirectoryEntries(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryEntries::DirectoryEntries(DirectoryEntries&&) noexcept = default;
DirectoryEntries& DirectoryEntries::operator=(DirectoryEntries&&) noexcept = default;
DirectoryEntries::~DirectoryEntries() = default;

base::Result<DirectoryEntries> DirectoryEntries::open(const std::filesystem::path& folder) {
    if (holds_nul(folder)) return base::system_failure(ERROR_INVALID_NAME);
    auto state = std::make_unique<State>();
    state->folder = folder.native();
    HANDLE find = find_first(joined(state->folder, L"*"), state->record);
    if (find == INVALID_HANDLE_VALUE) return last_error();
    state->find.reset(find);
    state->pending = true;
    return DirectoryEntries(std::move(state));
}

base::Result<DirectoryEntries> DirectoryEntries::open_child(const DirectoryEntry& entry) const {
    // The entry itself is looked up again, so a link swapped in since the folder was read is refused.
    const std::wstring child = joined(state_->folder, base::wide_from_utf8(entry.name));
    WIN32_FIND_DATAW self;
    HANDLE find = find_first(child, self);
    if (find == INVALID_HANDLE_VALUE) return last_error();
    FindHandle closing(find);
    if (!is_real_folder(self)) return base::system_failure(ERROR_DIRECTORY);
    return open(child);
}

std::optional<DirectoryEntry> DirectoryEntries::next() {
    while (state_->pending || state_->advance()) {
        state_->pending = false;
        if (!is_dot_or_dotdot(state_->record.cFileName)) return entry_of(state_->record);
    }
    return std::nullopt;
}

base::Result<EntryMetadata> DirectoryEntries::metadata(const DirectoryEntry& entry) const {
    // Every entry this enumeration hands out carries its record's metadata.
    if (!entry.recorded) return base::system_failure(ERROR_INVALID_PARAMETER);
    return *entry.recorded;
}

}  // namespace lirva::platform
