#pragma once
// The user's default app for a file type, read but never written, and the system's own place to change it.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lirva::platform {

struct BookType {
    std::string_view extension;  // with its dot
    std::string_view mime_type;
};

// The handler the user chose for the type, as the system records it: on Windows the ProgId of the
// extension's UserChoice, here the first desktop entry of the user's MIME default for the type.
// Nothing when no choice is recorded or it cannot be read.
std::optional<std::string> recorded_default_app(const BookType& type);

// The name under which the system records this program as a type's handler: on Windows the
// programmatic identifier, here the desktop entry named for the application identifier.
std::string handler_name(std::string_view progid, std::string_view app_id);

// Opens the system's default-apps settings for the program named `app_name`, without waiting.
// On failure the error's code is the system's number for it.
base::Result<void> open_default_apps_settings(std::string_view app_name);

}  // namespace lirva::platform
