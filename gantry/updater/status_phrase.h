#pragma once
// The registered reason phrase of an HTTP status code. A status line's own phrase is the server's
// choice and HTTP/2 has none, so texts that name a status take the phrase from here.
#include <string_view>

namespace gantry::updater {

// "Not Found" for 404; "" for a code that has no registered phrase.
std::string_view status_phrase(long code);

}  // namespace gantry::updater
