/*
 * Checks that canonical_path makes a path absolute and resolves its dot segments and trailing
 * separators, and that it resolves relative paths from the current directory. Failures must carry
 * a nonzero system code whose value also ends the message as " (os error N)". Expected results are
 * built on canonical_root, the resolver's own form of the temp folder, rather than on temp.path().
 * That way they still match when the temp folder's given spelling differs from its canonical one.
 * canonical_path_of is checked to name an already opened file by that same canonical path.
 */
#include "platform/canonical_path.h"

#include <gtest/gtest.h>

#include "platform/file_transfer.h"
#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::InFolder;
using lirva::testing::TempFolder;

// The canonical form of the temp folder itself; on Windows it carries the extended-length prefix.
std::filesystem::path canonical_root(const TempFolder& temp) {
    auto root = canonical_path(temp.path());
    // ASSERT_* cannot be used in a function that returns a value, so a failed resolution is thrown
    // instead, and gtest reports the exception as a test failure.
    if (!root) throw std::runtime_error(root.error().message);
    return *root;
}

TEST(CanonicalPath, ResolvesDotsAndTrailingSeparators) {
    TempFolder temp;
    temp.write("Books/Sub/book.epub");
    const auto root = canonical_root(temp);
    // The expected file path is built from the canonical root, so only the part the test wrote,
    // Books/Sub/book.epub, is compared as spelt.
    const auto book = root / "Books" / "Sub" / "book.epub";
    const auto given = temp.path();
    // Each form names the same file: plain, with "." and a ".." that leaves Sub and re-enters it,
    // and with a "." just before the name.
    for (const auto& form :
         {given / "Books" / "Sub" / "book.epub", given / "Books" / "." / "Sub" / ".." / "Sub" / "book.epub",
          given / "Books" / "Sub" / "." / "book.epub"}) {
        auto resolved = canonical_path(form);
        ASSERT_TRUE(resolved) << form;
        EXPECT_EQ(resolved->native(), book.native()) << form;
    }
    // Appending an empty path adds a trailing separator after the ".", and the result must name
    // the folder with neither of them.
    auto folder = canonical_path(given / "Books" / "Sub" / "." / "");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->native(), (root / "Books" / "Sub").native());
}

TEST(CanonicalPath, TakesRelativePathsFromTheCurrentDirectory) {
    TempFolder temp;
    temp.write("a/b.txt");
    const auto expected = canonical_root(temp) / "a" / "b.txt";
    // With the current directory moved into a, the bare name b.txt must resolve to the canonical
    // root followed by a/b.txt.
    InFolder here(temp.path() / "a");
    auto resolved = canonical_path("b.txt");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->native(), expected.native());
}

TEST(CanonicalPath, FailsWithTheSystemsCodeForMissingEmptyAndNulPaths) {
    TempFolder temp;
    auto nul = temp.path().native();
    // The NUL cuts a C string at the temp folder, which exists, so the test expects a failure, not
    // that folder's canonical form.
    nul.push_back('\0');
    nul.push_back('b');
    for (const std::filesystem::path& path :
         {temp.path() / "missing", std::filesystem::path(), std::filesystem::path(nul)}) {
        auto resolved = canonical_path(path);
        ASSERT_FALSE(resolved) << path;
        EXPECT_NE(resolved.error().code, 0) << path;
        // The code must be nonzero, and the message must end with that very number.
        EXPECT_TRUE(
            resolved.error().message.ends_with(" (os error " + std::to_string(resolved.error().code) + ")"))
            << resolved.error().message;
    }
}

TEST(CanonicalPathOf, NamesTheOpenFileAsItIsSpeltOnDisk) {
    TempFolder temp;
    temp.write("Shelf/Book.epub");
    // The file is opened through a path with a "." in it; canonical_path_of gets only the handle
    // and must still name it without the dot.
    auto opened = open_regular_file(temp.path() / "Shelf" / "." / "Book.epub");
    ASSERT_TRUE(opened);
    auto named = canonical_path_of(opened->file);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->native(), (canonical_root(temp) / "Shelf" / "Book.epub").native());
}

}  // namespace
}  // namespace lirva::platform
