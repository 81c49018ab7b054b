#include <string.h>

#include "system_message.h"

namespace base {

std::string system_message(int error_number) {
    char buffer[256];
    // GNU strerror_r answers a pointer that may or may not be the buffer.
    return ::strerror_r(error_number, buffer, sizeof buffer);
}

}  // namespace base
