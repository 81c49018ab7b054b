#pragma once
// Time left until a deadline, in the whole milliseconds that the system's waits take.
#include <chrono>

namespace lirva::platform {

inline int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace lirva::platform
