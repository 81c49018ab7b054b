#pragma once
// Which of the book types the user's default-app choice gives to this program.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/default_apps.h"

namespace lirva::desktop {

struct HandlerRow {
    platform::BookType type;
    std::string_view progid;  // the programmatic identifier that names this program for the type
};

// Table order is the order of the answer.
inline constexpr std::array<HandlerRow, 8> HANDLER_PROGIDS{{
    {{".epub", "application/epub+zip"}, "Lirva.epub"},
    {{".fb2", "application/x-fictionbook+xml"}, "Lirva.ebook"},
    {{".mobi", "application/x-mobipocket-ebook"}, "Lirva.ebook"},
    {{".azw3", "application/vnd.amazon.mobi8-ebook"}, "Lirva.ebook"},
    {{".cbz", "application/vnd.comicbook+zip"}, "Lirva.comic"},
    {{".cbr", "application/vnd.comicbook-rar"}, "Lirva.comic"},
    {{".cbt", "application/x-cbt"}, "Lirva.comic"},
    {{".cb7", "application/x-cb7"}, "Lirva.comic"},
}};

// Equal byte lengths and equal bytes once ASCII letters are folded; every other byte must match.
bool same_handler(std::string_view recorded, std::string_view ours);

struct HandlerState {
    std::vector<std::string> ours, theirs;  // extensions with their dot, in table order
};

// Reads the user's choice for every row afresh; a type without a readable choice is theirs.
// `app_id` is the application's identifier, for systems that name handlers after it.
HandlerState handler_state(std::string_view app_id);

// The system's default-apps settings for the program named `product_name`, or the page's words for
// the failure, with the system's number in them.
base::Result<void> open_default_apps(std::string_view product_name);

}  // namespace lirva::desktop
