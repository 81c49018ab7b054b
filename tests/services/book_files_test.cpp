/*
 * Checks is_folder_ext on the sixteen extensions in FOLDER_EXTS and on a table of paths, expecting
 * a match only when a name with a stem ends in a whole listed extension, compared with ASCII case
 * folding alone.
 */
#include "services/library_folder/book_files.h"

#include <gtest/gtest.h>

namespace lirva::services {
namespace {

TEST(BookFiles, HoldsExactlyTheSixteenExtensions) {
    EXPECT_EQ(FOLDER_EXTS.size(), 16u);
    // Every entry of the list, prefixed with "book.", must match.
    for (std::string_view ext : FOLDER_EXTS) EXPECT_TRUE(is_folder_ext("book." + std::string(ext))) << ext;
}

TEST(BookFiles, ComparesTheWholeExtensionIgnoringAsciiCaseOnly) {
    struct Case {
        const char* path;
        bool book;
    };
    // A trailing slash still matches, a name that is only ".epub" does not, and anything after the
    // extension, such as ".zip" or ".bak", rejects the path.
    const Case cases[] = {
        {"Book.EPUB", true},
        {"a.CB7", true},
        {"x.Markdown", true},
        {"Notes.MarkDown", true},
        {"/library/sub folder/novel.fb2", true},
        {"dir.with.dots/file.pdf", true},
        {"trailing/book.epub/", true},
        {"book.azw", false},
        {"book.prc", false},
        {"book.fb2.zip", false},
        {"book.epub.bak", false},
        {".epub", false},
        {"folder/.epub", false},
        {"..", false},
        {"book.", false},
        {"book", false},
        {"", false},
        {"epub", false},
        {"book.e pub", false},
        {"book.\xC3\x89PUB", false},  // É is not lowered
        {"book.ep\xFF", false},       // not valid text
        {"book.epub/..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_folder_ext(c.path), c.book) << c.path;
}

}  // namespace
}  // namespace lirva::services
