#pragma once
// One entry of the command table and the helpers its bodies share.
#include <optional>
#include <string_view>
#include <tuple>

#include "gantry/app.h"
#include "gantry/args.h"

namespace lirva {

enum class Runs { Sync, Task };

struct Command {
    std::string_view name;
    Runs runs;
    void (*body)(gantry::App& app, gantry::Invoke& call);
};

// The calling webview must have a window of its own.
base::Result<gantry::Window*> calling_window(gantry::App& app, const gantry::Invoke& call);


// Every parameter decoded, or the failure of the first one in order. Decoding has no side effects,
// so looking at all of them answers the same as stopping at the first failure.
template <class... T>
base::Result<std::tuple<T...>> all_args(base::Result<T>... parts) {
    std::optional<base::Error> first;
    ((first || parts.has_value() ? void() : void(first = parts.error())), ...);
    if (first) return tl::unexpected(*first);
    return std::tuple<T...>{std::move(*parts)...};
}

}  // namespace lirva
