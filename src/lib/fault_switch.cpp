#include "lib/fault_switch.h"

#include "gantry/process.h"

namespace lirva {

bool fault_switch_set([[maybe_unused]] std::string_view name) {
#ifdef LIRVA_AUTOMATION
    for (const auto& arg : gantry::process_args())
        if (arg.starts_with("--test-fault=") && std::string_view(arg).substr(13) == name) return true;
#endif
    return false;
}

void crash_if_switched() {
#ifdef LIRVA_AUTOMATION
    if (!fault_switch_set("fatal-signal")) return;
    // Read through a volatile pointer, so the compiler cannot see the null and emit something else.
    static int* volatile nowhere = nullptr;
    *nowhere = 1;
#endif
}

}  // namespace lirva
