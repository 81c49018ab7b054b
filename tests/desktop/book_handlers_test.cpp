/*
 * Checks that same_handler folds case only for ASCII letters, and that HANDLER_PROGIDS names eight
 * distinct extensions and eight distinct MIME types.
 */
#include "desktop/book_handlers.h"

#include <gtest/gtest.h>

#include <set>

namespace lirva::desktop {
namespace {

TEST(BookHandlers, FoldsAsciiLettersOnly) {
    struct Case {
        const char *recorded, *ours;
        bool same;
    };
    // In the last case the multibyte letter is the same on both sides and only the ASCII letters
    // differ in case, so the names match. In the case before it, that multibyte letter against a
    // plain 'i' does not match.
    for (const Case& c :
         {Case{"Lirva.epub", "Lirva.epub", true}, Case{"lirva.EPUB", "Lirva.epub", true},
          Case{"LIRVA.EPUB", "Lirva.epub", true}, Case{"Lirva.ebook", "Lirva.epub", false},
          Case{"Lirva.epub ", "Lirva.epub", false}, Case{"Lirva.epu", "Lirva.epub", false},
          Case{"", "Lirva.epub", false},
          // Outside ASCII nothing folds: not even the Latin-1 or dotted-I pairs.
          Case{"\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9", false},
          Case{"L\xc4\xb0rva.epub", "Lirva.epub", false}, Case{"Lİrva.epub", "lİrva.EPUB", true}})
        EXPECT_EQ(same_handler(c.recorded, c.ours), c.same) << c.recorded << " / " << c.ours;
}

TEST(BookHandlers, TableNamesEachExtensionOnce) {
    std::set<std::string_view> extensions, mime_types;
    for (const HandlerRow& row : HANDLER_PROGIDS) {
        // Every extension must start with a dot.
        EXPECT_EQ(row.type.extension.front(), '.');
        extensions.insert(row.type.extension);
        mime_types.insert(row.type.mime_type);
    }
    // The sets count distinct values, so any repeated extension or MIME type shows up as a smaller
    // size.
    EXPECT_EQ(extensions.size(), 8u);
    EXPECT_EQ(mime_types.size(), 8u);
}

}  // namespace
}  // namespace lirva::desktop
