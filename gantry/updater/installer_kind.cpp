/*
 * Recognizes the installer kinds this system can hand over to by fixed prefixes at the file's
 * start, and names the file ending for each kind.
 */
#include "installer_kind.h"

#include <algorithm>

namespace gantry::updater {
namespace {

bool starts_with(std::span<const std::uint8_t> head, std::string_view prefix) {
    // Each prefix character is cast to a byte so characters above 0x7F match whether or not char
    // is signed; a head shorter than the prefix never matches.
    return head.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), head.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

std::optional<InstallerKind> installer_kind(std::span<const std::uint8_t> head) {
#ifdef _WIN32
    if (starts_with(head, "MZ")) return InstallerKind::Executable;
    if (starts_with(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return InstallerKind::WindowsInstaller;
#else
    // An ar archive whose first member is the package format's version file.
    if (starts_with(head, "!<arch>\ndebian-binary")) return InstallerKind::DebianPackage;
#endif
    return std::nullopt;
}

std::string_view installer_extension(InstallerKind kind) {
    switch (kind) {
        case InstallerKind::Executable:
            return ".exe";
        case InstallerKind::WindowsInstaller:
            return ".msi";
        case InstallerKind::DebianPackage:
            return ".deb";
    }
    return "";
}

}  // namespace gantry::updater
