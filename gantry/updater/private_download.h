#pragma once
// The file an installer is downloaded into: a new folder only this user can enter, the file created
// there exclusively and readable by this user alone. What was verified is what gets started, since no
// other user can replace it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "base/result.h"

namespace gantry::updater {

class PrivateDownload {
  public:
    using Check = std::function<base::Result<void>(std::span<const std::uint8_t>)>;

    // Makes the folder under the system's temp folder and the file in it.
    static base::Result<PrivateDownload> create();
    PrivateDownload(PrivateDownload&&) noexcept;
    PrivateDownload& operator=(PrivateDownload&&) noexcept;
    ~PrivateDownload();  // removes folder and file unless kept

    base::Result<void> write(std::span<const std::uint8_t> bytes);
    // Runs check over the file's contents as written, mapped rather than read into memory.
    base::Result<void> check_contents(const Check& check) const;
    // Gives the file its final name in the folder, where it stays until removed or kept.
    base::Result<std::filesystem::path> rename_to(std::string_view name);
    // Leaves folder and file to the installer.
    void keep();
    const std::filesystem::path& folder() const;

  private:
    struct Impl;
    explicit PrivateDownload(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace gantry::updater
