/*
 * Joins system_message's words with the number, as in "<words> (os error 2)" for 2, and a failure
 * keeps that same number as its code.
 */
#include "base/system_error.h"

#include "system_message.h"

namespace base {

std::string system_error_text(int error_number) {
    return system_message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

tl::unexpected<Error> system_failure(int error_number) {
    return fail(system_error_text(error_number), error_number);
}

}  // namespace base
