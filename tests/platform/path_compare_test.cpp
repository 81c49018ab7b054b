/*
 * Checks same_path and path_inside on pairs of paths. Doubled and trailing separators are ignored,
 * letter case counts, and containment holds only on whole components. A path counts as inside
 * itself. expect_pairs checks same_path in both argument orders because sameness must be
 * symmetric, and it checks path_inside only in the order given.
 */
#include "platform/path_compare.h"

#include <gtest/gtest.h>

namespace lirva::platform {
namespace {

struct Pair {
    const char* a;
    const char* b;
    bool same;
    // True when a lies within b or is the same path as b.
    bool a_inside_b;
};

void expect_pairs(const std::vector<Pair>& cases) {
    for (const Pair& c : cases) {
        EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(same_path(c.b, c.a), c.same) << c.b << " vs " << c.a;
        EXPECT_EQ(path_inside(c.a, c.b), c.a_inside_b) << c.a << " inside " << c.b;
    }
}

// /Book/a.epub and /Books2/a.epub are not inside /Books because matching stops at component
// boundaries, not at string prefixes.
TEST(PathCompare, ComparesComponentByComponent) {
    expect_pairs({
        {"/Books/a.epub", "/Books/a.epub", true, true},
        {"/Books/a.epub", "/Books//a.epub", true, true},
        {"/Books/", "/Books", true, true},
        {"/Books/a.epub", "/books/a.epub", false, false},
        {"/Books/a.epub", "/Books", false, true},
        {"/Books/x/y/z/a.epub", "/Books", false, true},
        {"/Books2/a.epub", "/Books", false, false},
        {"/Book/a.epub", "/Books", false, false},
        {"/Books", "/Books/a.epub", false, false},
        {"/a.epub", "/", false, true},
        {"/", "/", true, true},
    });
}

#ifdef _WIN32
// Extended-length paths keep letter case significant too. A path on another drive or another UNC
// share is not inside.
TEST(PathCompare, ComparesExtendedLengthPathsWithLetterCaseSignificant) {
    expect_pairs({
        {R"(\\?\C:\Books\a.epub)", R"(\\?\C:\Books\a.epub)", true, true},
        {R"(\\?\C:\Books\sub\a.epub)", R"(\\?\C:\Books\)", false, true},
        {R"(\\?\C:\Books\a.epub)", R"(\\?\C:\books)", false, false},
        {R"(\\?\C:\Books2\a.epub)", R"(\\?\C:\Books)", false, false},
        {R"(\\?\D:\Books\a.epub)", R"(\\?\C:\Books)", false, false},
        {R"(\\?\UNC\server\share\Books\a.epub)", R"(\\?\UNC\server\share\Books)", false, true},
        {R"(\\?\UNC\server\share2\a.epub)", R"(\\?\UNC\server\share)", false, false},
    });
}
#endif

}  // namespace
}  // namespace lirva::platform
