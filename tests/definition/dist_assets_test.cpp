// The table of the real page: whatever dist/ holds at build time, the program serves unchanged.
#include <gtest/gtest.h>

#include "definition/embedded_assets.h"
#include "tree_reading.h"

namespace lirva::definition {
namespace {

using test_support::read_page_tree;

TEST(DistAssets, TableHoldsEveryFileUnderDistByteForByte) {
    auto assets = embedded_assets();
    // read_page_tree returns a std::map, so paths come back in byte order. Comparing the collected
    // list with paths() then checks the table's order and shows it has no extra entries.
    auto disk = read_page_tree(LIRVA_DIST_DIR);
    std::vector<std::string> expected_paths;
    for (const auto& [path, bytes] : disk) {
        expected_paths.push_back(path);
        auto served = assets->get(path);
        ASSERT_TRUE(served.has_value()) << path;
        // Comparing the bytes exactly shows that the served content is the file unchanged.
        EXPECT_TRUE(*served == bytes) << path;
    }
    EXPECT_EQ(assets->paths(), expected_paths);
}

TEST(DistAssets, ScriptHashesCoverEveryScriptInPathOrder) {
    std::vector<std::string> expected;
    // Only .js and .mjs files contribute hashes. expected_script_hash works on the line-feed form,
    // so the table's hashes must be made from the normalized text, in path order.
    for (const auto& [path, bytes] : read_page_tree(LIRVA_DIST_DIR)) {
        if (path.ends_with(".js") || path.ends_with(".mjs"))
            expected.push_back(test_support::expected_script_hash(bytes));
    }
    EXPECT_EQ(embedded_assets()->csp_hashes("/index.html"), expected);
}

}  // namespace
}  // namespace lirva::definition
