/*
 * Turns the page's dialog command arguments into message and file-dialog settings, and builds
 * case-blind file-name patterns for filter extensions. message_options reads flat keys through an
 * ArgDecoder. file_dialog_options takes one nested `options` object, checks it field by field in
 * read_fields, and reports the first mismatch as a failure of the `options` argument.
 */
#include "dialog_options.h"

#include <glib.h>

namespace gantry::modules {
namespace {

// Only the three lower-case words map to a kind; any other spelling, such as "Info" or "question",
// gives nothing and the caller reports it.
std::optional<MessageKind> kind_of(const std::string& text) {
    if (text == "info") return MessageKind::Info;
    if (text == "warning") return MessageKind::Warning;
    if (text == "error") return MessageKind::Error;
    return std::nullopt;
}

// A field of the options object: absent and null are none; otherwise the detail of a mismatch.
using Field = tl::expected<const Json*, std::string>;

// is_kind is a JSON type test such as is_string. A missing or null key yields a null pointer
// rather than an error, so optional fields accept both: {"title": 5} with is_string yields the
// mismatch detail, while {} or {"title": null} yields nullptr.
Field field(const Json& object, const char* name, bool (Json::*is_kind)() const noexcept,
            std::string_view wanted) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return nullptr;
    if (!((*it).*is_kind)()) return tl::unexpected(invalid_type(*it, wanted));
    return &*it;
}

// A filter needs both keys, a string name and an array of strings. The first bad extension ends
// the whole filter, so ["png", 3] fails on the 3 and no partial filter is returned.
tl::expected<FileFilter, std::string> filter_of(const Json& value) {
    constexpr std::string_view wanted = "a filter with a name and a list of extensions";
    if (!value.is_object()) return tl::unexpected(invalid_type(value, wanted));
    const auto name = value.find("name");
    const auto extensions = value.find("extensions");
    if (name == value.end() || extensions == value.end()) return tl::unexpected(invalid_type(value, wanted));
    if (!name->is_string()) return tl::unexpected(invalid_type(*name, "a string"));
    if (!extensions->is_array()) return tl::unexpected(invalid_type(*extensions, "a sequence"));
    FileFilter filter{name->get<std::string>(), {}};
    for (const auto& e : *extensions) {
        if (!e.is_string()) return tl::unexpected(invalid_type(e, "a string"));
        filter.extensions.push_back(e.get<std::string>());
    }
    return filter;
}

// Fills the options from the object, or answers the detail of the first field that does not fit.
std::optional<std::string> read_fields(const Json& object, FileDialogOptions& options) {
    // Fields are checked in a fixed order (title, defaultPath, multiple, directory, filters) and
    // the first failure wins. A missing or null text field leaves its optional unset.
    for (auto [name, slot] :
         {std::pair{"title", &options.title}, std::pair{"defaultPath", &options.default_path}}) {
        const Field found = field(object, name, &Json::is_string, "a string");
        if (!found) return found.error();
        if (*found) *slot = (*found)->get<std::string>();
    }
    for (auto [name, slot] :
         {std::pair{"multiple", &options.multiple}, std::pair{"directory", &options.directory}}) {
        // A missing or null boolean becomes false, overwriting whatever the slot held.
        const Field found = field(object, name, &Json::is_boolean, "a boolean");
        if (!found) return found.error();
        *slot = *found && (*found)->get<bool>();
    }
    const Field filters = field(object, "filters", &Json::is_array, "a sequence");
    if (!filters) return filters.error();
    if (!*filters) return std::nullopt;
    // A bad filter partway through leaves the earlier ones in options.filters, but the caller
    // discards the options once a detail is returned.
    for (const auto& value : **filters) {
        auto filter = filter_of(value);
        if (!filter) return filter.error();
        options.filters.push_back(std::move(*filter));
    }
    return std::nullopt;
}

}  // namespace

base::Result<MessageOptions> message_options(std::string_view command, const Payload& payload,
                                             MessageKind fallback) {
    const ArgDecoder args(command, payload);
    auto message = args.text("message");
    if (!message) return tl::unexpected(message.error());
    MessageOptions options{*message};
    options.kind = fallback;
    for (auto [key, slot] : {std::pair{"title", &options.title}, std::pair{"okLabel", &options.ok_label},
                             std::pair{"cancelLabel", &options.cancel_label}}) {
        auto value = args.optional_text(key);
        if (!value) return tl::unexpected(value.error());
        *slot = std::move(*value);
    }
    auto kind_text = args.optional_text("kind");
    if (!kind_text) return tl::unexpected(kind_text.error());
    // Without `kind` the fallback stays. kind_of never yields Question, so the fallback is the
    // only way to get it.
    if (!*kind_text) return options;
    const auto kind = kind_of(**kind_text);
    if (!kind)
        return tl::unexpected(
            args.failure("kind", invalid_value(Json(**kind_text), "one of `info`, `warning`, `error`")));
    options.kind = *kind;
    return options;
}

base::Result<FileDialogOptions> file_dialog_options(std::string_view command, const Payload& payload) {
    const ArgDecoder args(command, payload);
    auto found = args.optional_value("options");
    if (!found) return tl::unexpected(found.error());
    FileDialogOptions options;
    if (!*found) return options;
    if (!(*found)->is_object())
        return tl::unexpected(args.failure("options", invalid_type(**found, "a map")));
    if (auto detail = read_fields(**found, options)) return tl::unexpected(args.failure("options", *detail));
    return options;
}

// A leading dot is dropped and each ASCII letter becomes a bracket of both cases, so ".Png" gives
// "*.[pP][nN][gG]" and "mp3" gives "*.[mM][pP]3". Characters for which both conversions agree are
// copied as they are.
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
