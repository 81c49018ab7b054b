#pragma once
#include <string_view>

namespace lirva {

// Test builds only: whether the program was started with "--test-fault=<name>". Always false in a
// release build, which has no fault switches.
bool fault_switch_set(std::string_view name);

// Test builds only: ends the process by a real memory fault (SIGSEGV) when started with
// "--test-fault=fatal-signal"; does nothing otherwise.
void crash_if_switched();

}  // namespace lirva
