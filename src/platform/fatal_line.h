#pragma once
// The fatal-signal note's line, built into a fixed buffer with no allocation, so a signal handler may
// call it.
#include <cstddef>
#include <cstdint>

namespace lirva::platform {

inline constexpr std::size_t kFatalLineMax = 256;

struct FatalLine {
    char bytes[kFatalLineMax];
    std::size_t size = 0;
};

// "<millis>\t<version>\t<signal>:<number>\tfatal signal <name>\n", cut to fit the buffer.
FatalLine fatal_line(std::uint64_t millis, const char* version, int number, const char* name) noexcept;

}  // namespace lirva::platform
