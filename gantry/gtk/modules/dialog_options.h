#pragma once
// The settings the page passes to the dialog commands.
#include <optional>
#include <string>
#include <vector>

#include "gantry/args.h"
#include "base/result.h"

namespace gantry::modules {

enum class MessageKind { Info, Warning, Error, Question };

struct MessageOptions {
    std::string message;
    std::optional<std::string> title;
    MessageKind kind = MessageKind::Info;
    std::optional<std::string> ok_label, cancel_label;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
    bool operator==(const FileFilter&) const = default;
};

struct FileDialogOptions {
    std::optional<std::string> title;
    std::optional<std::string> default_path;
    bool multiple = false;
    bool directory = false;
    std::vector<FileFilter> filters;
};

// Keys `message`, `title`, `kind` ("info", "warning", "error"), `okLabel`, `cancelLabel`.
base::Result<MessageOptions> message_options(std::string_view command, const Payload& payload,
                                       MessageKind fallback);
// The object under the key `options` (absent means every default): `title`, `defaultPath`, `multiple`,
// `directory`, `filters` as a list of {name, extensions}.
base::Result<FileDialogOptions> file_dialog_options(std::string_view command, const Payload& payload);

// A file-name pattern for one extension that ignores the letter case of ASCII letters; "*" stays "*".
std::string extension_pattern(std::string_view extension);

}  // namespace gantry::modules
