#pragma once
#include <string>

namespace base {

// The system's own words for an error code, without the code; one implementation per system.
std::string system_message(int error_number);

}  // namespace base
