#pragma once
// Time left until a deadline, in the whole milliseconds that the system's waits take.
#include <chrono>

namespace lirva::platform {

// Rounded up, so a wait never ends just short of its deadline and turns into a run of empty waits.
inline int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace lirva::platform
