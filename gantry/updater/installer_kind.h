#pragma once
// What kind of installer a downloaded file is, from its first bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace gantry::updater {

enum class InstallerKind { Executable, WindowsInstaller, DebianPackage };

// Enough of the file's start to tell every kind apart.
inline constexpr std::size_t kKindHeadSize = 21;

// The kinds this system can hand over to; any other file is nothing.
std::optional<InstallerKind> installer_kind(std::span<const std::uint8_t> head);
// The file name's ending the system expects for the kind (".exe", ".msi", ".deb").
std::string_view installer_extension(InstallerKind kind);

}  // namespace gantry::updater
