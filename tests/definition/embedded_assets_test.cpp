/*
 * Tests EmbeddedAssets over a fixture table generated from fixtures/page. It checks byte-exact
 * retrieval against an independent read of the disk, byte-ordered paths, exact lookup, compressed
 * storage and CSP script hashes over line-feed text. It also checks that a stored stream which
 * cannot be decoded throws. The fixture keeps the AssetData and builds the assets from it, so the
 * raw stored entries can be inspected next to what get returns.
 */
#include "definition/embedded_assets.h"

#include <gtest/gtest.h>

#include "base/panic.h"
#include "tree_reading.h"

namespace lirva::definition {
AssetData fixture_asset_data();  // generated from fixtures/page by embed_assets
}

namespace lirva::definition {
namespace {

using test_support::read_page_tree;

class FixtureAssets : public ::testing::Test {
  protected:
    AssetData data = fixture_asset_data();
    // data is declared first, so it is fully built before assets is constructed from it.
    EmbeddedAssets assets{data};
};

TEST_F(FixtureAssets, EveryFileComesBackByteForByte) {
    auto disk = read_page_tree(LIRVA_FIXTURE_PAGE_DIR);
    // This size check catches table entries with no file on disk, which the loop below would never
    // visit.
    ASSERT_EQ(assets.paths().size(), disk.size());
    for (const auto& [path, bytes] : disk) {
        auto served = assets.get(path);
        ASSERT_TRUE(served.has_value()) << path;
        EXPECT_EQ(*served, bytes) << path;
    }
}

// Byte order puts upper case before lower case and "-" before "/", where a case-folding sort or a
// directory walk would not.
TEST_F(FixtureAssets, PathsAreInByteOrder) {
    std::vector<std::string> expected = {
        "/Zeta.js",     "/app.js",        "/empty.txt",           "/fonts/face.woff2",
        "/index.html",  "/manifest.json", "/modules/old-mac.mjs", "/style.css",
        "/vendor-x.js", "/vendor/a.js"};
    EXPECT_EQ(assets.paths(), expected);
}

TEST_F(FixtureAssets, LookupIsExactAndCaseSensitive) {
    // Near misses all fail: another case, a missing or extra slash, a trailing blank, a directory
    // prefix, the root and the empty string. Only a stored path matched whole is found.
    for (const char* path : {"/APP.js", "/App.js", "/zeta.js", "app.js", "/app.js/", "/app", "/fonts",
                             "/vendor", "/", "", "/index.html ", "/zzz", "/Index.html"}) {
        EXPECT_FALSE(assets.get(path).has_value()) << '"' << path << '"';
    }
}

TEST_F(FixtureAssets, EveryFileIsStoredCompressedEvenWhenItGrows) {
    // Every entry has stored bytes, including /empty.txt, so no file is kept raw and empty.
    for (const auto& file : data.files) EXPECT_FALSE(file.stored.empty()) << file.path;
    auto font = std::find_if(data.files.begin(), data.files.end(),
                             [](const EmbeddedFile& f) { return f.path == "/fonts/face.woff2"; });
    ASSERT_NE(font, data.files.end());
    // The font's stored form is larger than its real size. This shows there is no fallback to raw
    // storage when compression grows a file, while get still returns exactly size bytes.
    EXPECT_GT(font->stored.size(), font->size);
    EXPECT_EQ(assets.get("/fonts/face.woff2")->size(), font->size);
}

TEST_F(FixtureAssets, EmptyFileRoundTrips) {
    auto empty = assets.get("/empty.txt");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

// Known answers computed outside this code base over the files' line-feed forms: "app.js" is stored
// with CRLF, "old-mac.mjs" mixes lone CR and CRLF.
TEST_F(FixtureAssets, ScriptHashesAreOverLineFeedTextInPathOrder) {
    std::vector<std::string> expected = {
        "'sha256-zTt9aqOye8GmF1Bp86sRz4WzHyg9Rta836Cg7y+05zI='",  // /Zeta.js
        "'sha256-PZivSfLGbieQ91o21k7JBUgqSSTNchv1ppCiZEgJWMk='",  // /app.js
        "'sha256-xZKai93qO/VGvExLyeyW8saRI9/v4K/uOwNYXLqBNaA='",  // /modules/old-mac.mjs
        "'sha256-tA3t3mCCi/YdH62/w7t+ouBCHpUR0i8bX7RK5boH27M='",  // /vendor-x.js
        "'sha256-A37NHbOMIwwkh4fmD9e/wMsBAbGHtZU1tudIO+di01A='",  // /vendor/a.js
    };
    // Only the five script files appear. /Zeta.js comes before /app.js because upper-case bytes
    // sort before lower-case ones.
    EXPECT_EQ(assets.csp_hashes("/index.html"), expected);
}

TEST_F(FixtureAssets, CrlfScriptHashEqualsItsLineFeedForm) {
    std::string lf = "const shelf = [];\nexport function add(book) {\n  shelf.push(book);\n}\n";
    auto crlf = *assets.get("/app.js");
    // This assertion shows the stored app.js really differs from lf. A matching hash below
    // therefore proves the CRLF text was normalized before hashing.
    ASSERT_NE(std::string(crlf.begin(), crlf.end()), lf);
    // Index 1 is /app.js, second in path order after /Zeta.js.
    EXPECT_EQ(assets.csp_hashes("/index.html").at(1),
              test_support::expected_script_hash({lf.begin(), lf.end()}));
}

TEST_F(FixtureAssets, NoPageFileAddsInlineScriptHashes) {
    // An unrelated page gets the same list, and the list is exactly data.script_hashes. So no page
    // adds hashes for inline scripts of its own.
    EXPECT_EQ(assets.csp_hashes("/other.html"), assets.csp_hashes("/index.html"));
    EXPECT_EQ(assets.csp_hashes("/index.html").size(), data.script_hashes.size());
}

TEST(DamagedAssets, StreamThatDoesNotDecodeIsAPanic) {
    // The entry claims a size of 40, but its stored bytes are not a Brotli stream, so get must
    // throw base::PanicUnwind instead of returning data.
    constexpr std::array<EmbeddedFile, 1> files{{{"/app.js", "not brotli at all", 40}}};
    EmbeddedAssets assets(AssetData{files, {}});
    EXPECT_THROW(assets.get("/app.js"), base::PanicUnwind);
}

}  // namespace
}  // namespace lirva::definition
