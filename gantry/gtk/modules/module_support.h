#pragma once
// Small helpers the modules share: reading arguments that ArgDecoder has
// no decoder for (numbers of other widths, objects, arrays, any JSON).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gantry/app.h"

namespace gantry::modules {

// Arguments as the page sent them, with failures worded as ArgDecoder words its own.
class JsonArgs {
  public:
    JsonArgs(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}

    // The value under key; null when it is absent or JSON null.
    base::Result<const Json*> optional(std::string_view key) const;
    base::Result<const Json*> required(std::string_view key) const;
    base::Result<std::string> text(std::string_view key) const;
    base::Result<std::optional<std::string>> optional_text(std::string_view key) const;
    base::Result<double> number(std::string_view key) const;
    base::Result<std::uint32_t> u32(std::string_view key) const;
    base::Result<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
    // The window named by `label`, else the calling window.
    base::Result<std::string> window_label(const Invoke& call) const;

    base::Error failure(std::string_view key, std::string_view detail) const;

  private:
    std::string_view command_;
    const Payload& payload_;
};

}  // namespace gantry::modules
