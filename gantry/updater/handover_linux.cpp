#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "base/system_error.h"
#include "handover.h"

extern char** environ;

namespace gantry::updater {
namespace {

constexpr const char* kPrivilegeHelper = "/usr/bin/pkexec";

// Waits for the package installer, removes the private folder, waits for this program to end, a zombie
// counting as ended (else the new one would hand its arguments to it as a second launch), then starts the
// program again with its arguments, also when the install was refused, so the reader is never left without
// the program.
constexpr const char* kScript =
    "\"$1\" dpkg -i --force-confdef --force-confold -- \"$2\"; rm -rf -- \"$3\"; "
    "while kill -0 \"$4\" 2>/dev/null && ! grep -qs '^State:[[:space:]]*Z' \"/proc/$4/status\"; do sleep "
    "0.05; done; "
    "shift 4; exec \"$@\"";

base::Result<std::string> own_program() {
    std::array<char, 4096> buffer{};
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n < 0) return base::system_failure(errno);
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
        // Its own session, so it outlives this program; no descriptor of ours beyond the standard ones.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

base::Result<void> start_handover(const HandoverInput& input,
                                  const std::filesystem::path& privileged_installer) {
    if (input.kind != InstallerKind::DebianPackage) return base::fail("invalid updater binary format");
    auto program = own_program();
    if (!program) return tl::unexpected(program.error());
    std::vector<std::string> words = {
        "/bin/sh",
        "-c",
        kScript,
        "gantry-update",
        privileged_installer.empty() ? kPrivilegeHelper : privileged_installer.string(),
        input.installer.string(),
        input.installer.parent_path().string(),
        std::to_string(getpid()),
        *program};
    words.insert(words.end(), input.program_args.begin(), input.program_args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    SpawnSetup setup;
    pid_t child = 0;
    if (const int err =
            posix_spawn(&child, "/bin/sh", &setup.actions, &setup.attributes, argv.data(), environ))
        return base::system_failure(err);
    return {};
}

}  // namespace gantry::updater
