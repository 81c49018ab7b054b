#include <string.h>

#include "platform/system_error.h"

namespace lirva::platform {

std::string system_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r answers a pointer that may or may not be the buffer.
    const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

tl::unexpected<gantry::Error> system_failure(int error_number) {
    return gantry::fail(system_error_text(error_number));
}

}  // namespace lirva::platform
