#include <string.h>

#include "base/system_error.h"

namespace base {

std::string system_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r answers a pointer that may or may not be the buffer.
    const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

tl::unexpected<Error> system_failure(int error_number) {
    return fail(system_error_text(error_number), error_number);
}

}  // namespace base
