/*
 * Compares the user's recorded default app for each book type with this program's handler name and
 * sorts the extensions into ours and theirs. It also opens the system's default-apps settings on
 * request.
 */
#include "desktop/book_handlers.h"

#include <string>

namespace lirva::desktop {
namespace {

// Only A to Z are folded; every other byte, including non-ASCII bytes, is compared as it is.
char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool same_handler(std::string_view recorded, std::string_view ours) {
    if (recorded.size() != ours.size()) return false;
    for (std::size_t i = 0; i < ours.size(); ++i)
        if (fold_ascii(recorded[i]) != fold_ascii(ours[i])) return false;
    return true;
}

HandlerState handler_state(std::string_view app_id) {
    HandlerState state;
    for (const HandlerRow& row : HANDLER_PROGIDS) {
        const auto recorded = platform::recorded_default_app(row.type);
        const std::string ours = platform::handler_name(row.progid, app_id);
        // A missing choice counts as theirs; ".epub" is ours only when its recorded name matches
        // the name built from "Lirva.epub".
        auto& list = recorded && same_handler(*recorded, ours) ? state.ours : state.theirs;
        list.emplace_back(row.type.extension);
    }
    return state;
}

base::Result<void> open_default_apps(std::string_view product_name) {
    auto opened = platform::open_default_apps_settings(product_name);
    if (opened) return {};
    // The system's code appears both in the message text and as the error's code.
    return base::fail("could not open Settings (" + std::to_string(opened.error().code) + ")",
                      opened.error().code);
}

}  // namespace lirva::desktop
