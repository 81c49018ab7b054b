#pragma once
#include <string>
#include <vector>

namespace gantry {

// The process's command line, program path first, each argument whole.
std::vector<std::string> process_args();

}  // namespace gantry
