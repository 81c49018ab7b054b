#pragma once
// The system's own text for an error number, as the shell reports it: "<text> (os error <n>)".
#include <string>

#include "gantry/result.h"

namespace lirva::platform {

std::string system_error_text(int error_number);

// A failed Result carrying the text of error_number.
tl::unexpected<gantry::Error> system_failure(int error_number);

}  // namespace lirva::platform
