#include "dialog_options.h"

#include <glib.h>

#include "module_support.h"

namespace gantry::modules {
namespace {

base::Result<MessageKind> kind_of(const std::optional<std::string>& text, MessageKind fallback) {
    if (!text) return fallback;
    if (*text == "info") return MessageKind::Info;
    if (*text == "warning") return MessageKind::Warning;
    if (*text == "error") return MessageKind::Error;
    return base::fail("unknown variant `" + *text + "`, expected one of `info`, `warning`, `error`");
}

std::optional<std::string> optional_string(const Json& object, const char* key, bool& ok) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) ok = false;
    return it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
}

bool optional_bool(const Json& object, const char* key, bool& ok) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return false;
    if (!it->is_boolean()) ok = false;
    return it->is_boolean() && it->get<bool>();
}

std::optional<FileFilter> filter_of(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto name = value.find("name");
    const auto extensions = value.find("extensions");
    if (name == value.end() || !name->is_string() || extensions == value.end() || !extensions->is_array())
        return std::nullopt;
    FileFilter filter{name->get<std::string>(), {}};
    for (const auto& e : *extensions) {
        if (!e.is_string()) return std::nullopt;
        filter.extensions.push_back(e.get<std::string>());
    }
    return filter;
}

}  // namespace

base::Result<MessageOptions> message_options(std::string_view command, const Payload& payload,
                                       MessageKind fallback) {
    const JsonArgs args(command, payload);
    auto message = args.text("message");
    if (!message) return tl::unexpected(message.error());
    MessageOptions options{*message};
    for (auto [key, slot] : {std::pair{"title", &options.title}, std::pair{"okLabel", &options.ok_label},
                             std::pair{"cancelLabel", &options.cancel_label}}) {
        auto value = args.optional_text(key);
        if (!value) return tl::unexpected(value.error());
        *slot = std::move(*value);
    }
    auto kind_text = args.optional_text("kind");
    if (!kind_text) return tl::unexpected(kind_text.error());
    auto kind = kind_of(*kind_text, fallback);
    if (!kind) return tl::unexpected(args.failure("kind", kind.error().message));
    options.kind = *kind;
    return options;
}

base::Result<FileDialogOptions> file_dialog_options(std::string_view command, const Payload& payload) {
    const JsonArgs args(command, payload);
    auto found = args.optional("options");
    if (!found) return tl::unexpected(found.error());
    FileDialogOptions options;
    if (!*found) return options;
    const Json& object = **found;
    if (!object.is_object()) return tl::unexpected(args.failure("options", "invalid type: expected a map"));
    bool ok = true;
    options.title = optional_string(object, "title", ok);
    options.default_path = optional_string(object, "defaultPath", ok);
    options.multiple = optional_bool(object, "multiple", ok);
    options.directory = optional_bool(object, "directory", ok);
    if (!ok)
        return tl::unexpected(
            args.failure("options", "invalid type of title, defaultPath, multiple or directory"));
    if (const auto filters = object.find("filters"); filters != object.end() && !filters->is_null()) {
        if (!filters->is_array()) return tl::unexpected(args.failure("options", "filters must be a list"));
        for (const auto& value : *filters) {
            auto filter = filter_of(value);
            if (!filter)
                return tl::unexpected(
                    args.failure("options", "a filter needs a name and a list of extensions"));
            options.filters.push_back(std::move(*filter));
        }
    }
    return options;
}

std::string extension_pattern(std::string_view extension) {
    if (extension.starts_with('.')) extension.remove_prefix(1);
    if (extension == "*") return "*";
    std::string pattern = "*.";
    for (const char c : extension) {
        const char lower = g_ascii_tolower(c), upper = g_ascii_toupper(c);
        if (lower == upper)
            pattern += c;
        else
            pattern.append({'[', lower, upper, ']'});
    }
    return pattern;
}

}  // namespace gantry::modules
