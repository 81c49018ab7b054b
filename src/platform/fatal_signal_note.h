#pragma once
// One line left in a file when the process dies of a fatal signal (on Linux SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT; on Windows an unhandled exception or abort()). The handler may only make
// async-signal-safe calls, so everything it needs is prepared here beforehand; after the line the
// system's default action runs, so the process still dies as it would have.
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace lirva::platform {

// Arms the note for the rest of the process: the line is "<milliseconds since 1970>\t<version>\t
// <signal>:<number>\tfatal signal <name>\n", appended only while the file holds fewer than `cap`
// bytes, and only to a regular file (never through a link). One line per process at most.
void arm_fatal_signal_note(const std::filesystem::path& file, std::string_view version, std::uint64_t cap);

}  // namespace lirva::platform
