/*
 * Implements PrivateDownload on Linux with POSIX calls. create makes a mode-0700 folder under the
 * temp folder with mkdtemp and opens `download.part` in it exclusively with mode 0600. write
 * appends through the held descriptor, check_contents maps the file read-only, and rename_to moves
 * the file to its final name in the same folder and closes the descriptor. Impl's destructor
 * removes the file and the folder unless keep was called, so dropping a download before keep
 * cleans both up.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/system_error.h"
#include "base/unique_fd.h"
#include "private_download.h"

namespace gantry::updater {
namespace {

constexpr const char* kPartName = "download.part";

struct Mapping {
    // MAP_FAILED stands for no mapping, so the destructor unmaps only after a successful mmap.
    void* address = MAP_FAILED;
    std::size_t size = 0;
    ~Mapping() {
        if (address != MAP_FAILED) munmap(address, size);
    }
};

}  // namespace

struct PrivateDownload::Impl {
    std::filesystem::path folder;
    std::filesystem::path file;
    base::UniqueFd fd;
    bool kept = false;

    ~Impl() {
        if (kept) return;
        // The descriptor is closed before the unlink. `file` is empty only when create failed
        // before the open succeeded, and rmdir then removes the empty folder.
        fd.reset();
        if (!file.empty()) unlink(file.c_str());
        rmdir(folder.c_str());
    }
};

PrivateDownload::PrivateDownload(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PrivateDownload::PrivateDownload(PrivateDownload&&) noexcept = default;
PrivateDownload& PrivateDownload::operator=(PrivateDownload&&) noexcept = default;
PrivateDownload::~PrivateDownload() = default;

base::Result<PrivateDownload> PrivateDownload::create() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "gantry-update-XXXXXX").string();
    if (error) return base::system_failure(error.value());
    // mkdtemp makes the folder with mode 0700.
    if (!mkdtemp(pattern.data())) return base::system_failure(errno);
    auto impl = std::make_unique<Impl>();
    impl->folder = pattern;
    const auto file = impl->folder / kPartName;
    // O_EXCL and O_NOFOLLOW make the open fail, rather than reuse an existing file or follow a
    // link at that name.
    impl->fd = base::UniqueFd(open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!impl->fd) return base::system_failure(errno);
    impl->file = file;
    return PrivateDownload(std::move(impl));
}

base::Result<void> PrivateDownload::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(impl_->fd.get(), bytes.data(), bytes.size());
        // An interrupted write is retried. After a short write the loop continues from the first
        // unwritten byte.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return base::system_failure(errno);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

base::Result<void> PrivateDownload::check_contents(const Check& check) const {
    struct stat info {};
    if (fstat(impl_->fd.get(), &info) != 0) return base::system_failure(errno);
    // mmap rejects a zero length, so an empty file is checked as an empty span.
    if (info.st_size == 0) return check({});
    Mapping mapping;
    mapping.size = static_cast<std::size_t>(info.st_size);
    // PROT_READ with MAP_PRIVATE gives a read-only view. `mapping` unmaps it when it leaves scope,
    // which happens after check returns.
    mapping.address = mmap(nullptr, mapping.size, PROT_READ, MAP_PRIVATE, impl_->fd.get(), 0);
    if (mapping.address == MAP_FAILED) return base::system_failure(errno);
    return check({static_cast<const std::uint8_t*>(mapping.address), mapping.size});
}

base::Result<std::filesystem::path> PrivateDownload::rename_to(std::string_view name) {
    const auto target = impl_->folder / std::string(name);
    // A rename within the same folder replaces any file of that name. If the rename fails, the old
    // path and the descriptor stay as they were.
    if (rename(impl_->file.c_str(), target.c_str()) != 0) return base::system_failure(errno);
    impl_->file = target;
    // The descriptor is closed here, so write and check_contents belong before rename_to.
    impl_->fd.reset();
    return target;
}

void PrivateDownload::keep() { impl_->kept = true; }

const std::filesystem::path& PrivateDownload::folder() const { return impl_->folder; }

}  // namespace gantry::updater
