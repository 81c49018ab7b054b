#pragma once
// The system's own text for an error number (errno here, a Windows error code there), as the shell
// reports it: "<text> (os error <n>)".
#include <string>

#include "base/result.h"

namespace base {

std::string system_error_text(int error_number);

// A failed Result carrying the text and the code of error_number.
tl::unexpected<Error> system_failure(int error_number);

}  // namespace base
