#pragma once
// Which files the shell takes for books: a fixed list of extensions, compared whole.
#include <array>
#include <filesystem>
#include <string_view>

namespace lirva::services {

inline constexpr std::array<std::string_view, 16> FOLDER_EXTS = {
    "epub",     "mobi", "azw3", "fb2",              // ebooks
    "txt",      "htm",  "html", "md",  "markdown",  // text and markup
    "fountain", "fdx",                              // screenplays
    "pdf",                                          // fixed layout
    "cbz",      "cbr",  "cbt",  "cb7",              // comic archives
};

// True when the extension of the path's last component is one of FOLDER_EXTS, ignoring the case of
// A-Z only. Touches no file.
bool is_folder_ext(const std::filesystem::path& path);

// A name the library never looks below: a dot name (trash, version control) or a Mac archive's
// resource folder.
bool is_hidden_name(std::string_view name);

}  // namespace lirva::services
