#pragma once
// One error type and one result alias for every fallible call of the framework and the shell.
#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace gantry {

struct Error {
    std::string message;
};

template <class T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(std::string message) {
    return tl::unexpected<Error>(Error{std::move(message)});
}

}  // namespace gantry
