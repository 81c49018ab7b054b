#include "services/library_folder/book_files.h"

#include <algorithm>
#include <optional>
#include <string>

#include "services/text/utf8_text.h"

namespace lirva::services {
namespace {

// The last component that names something; "." pieces and trailing separators name nothing.
std::string_view last_component(std::string_view path) {
    while (!path.empty()) {
        std::size_t slash = path.rfind('/');
        std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (!name.empty() && name != ".") return name;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    }
    return {};
}

// The text after the last "." of the name; none for "..", a name without "." or a name whose only
// "." is its first character.
std::optional<std::string_view> extension(std::string_view name) {
    if (name == "..") return std::nullopt;
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

}  // namespace

bool is_folder_ext(const std::filesystem::path& path) {
    std::optional<std::string_view> ext = extension(last_component(path.native()));
    if (!ext || !is_valid_utf8(*ext)) return false;
    std::string lowered = ascii_lower(*ext);
    return std::find(FOLDER_EXTS.begin(), FOLDER_EXTS.end(), lowered) != FOLDER_EXTS.end();
}

bool is_hidden_name(std::string_view name) { return name.starts_with('.') || name == "__MACOSX"; }

}  // namespace lirva::services
