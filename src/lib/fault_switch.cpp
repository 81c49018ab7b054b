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

}  // namespace lirva
