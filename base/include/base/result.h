#pragma once
// One error type and one result alias for every fallible call of the framework and the shell.
#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace base {

struct Error {
    std::string message;
    // The system's own code (errno, or a Windows error) where the failure came from the system, else 0,
    // so callers can tell "not found" from "refused" without reading the text.
    int code = 0;
};

template <class T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(std::string message, int code = 0) {
    return tl::unexpected<Error>(Error{std::move(message), code});
}

}  // namespace base
