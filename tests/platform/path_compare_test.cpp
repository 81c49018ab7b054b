#include "platform/path_compare.h"

#include <gtest/gtest.h>

namespace lirva::platform {
namespace {

struct Pair {
    const char* a;
    const char* b;
    bool same;
    bool a_inside_b;
};

TEST(PathCompare, ComparesComponentByComponent) {
    const Pair cases[] = {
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
    };
    for (const Pair& c : cases) {
        EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(same_path(c.b, c.a), c.same) << c.b << " vs " << c.a;
        EXPECT_EQ(path_inside(c.a, c.b), c.a_inside_b) << c.a << " inside " << c.b;
    }
}

}  // namespace
}  // namespace lirva::platform
