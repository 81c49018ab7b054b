/*
 * Checks that the module settings JSON holds only the updater section, and checks the deployment
 * constants behind it. Every host must be a bare name, and the updater key must decode to a
 * minisign public-key file. Decoding uses a small base64 helper built on OpenSSL.
 */
#include "definition/module_settings.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <regex>

#include "definition/deployment.h"

namespace lirva::definition {
namespace {

// EVP_DecodeBlock turns each 4-character group into 3 bytes and counts padding as zero bytes. The
// result is therefore shortened by the number of '=' among the last two characters, which requires
// text to be at least two characters long. For example, 152 characters give 114 bytes.
std::string base64_decode(std::string_view text) {
    std::string out(text.size() / 4 * 3, '\0');
    int written =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // A negative return means the input held characters outside base64, and the helper then
    // returns an empty string.
    if (written < 0) return {};
    out.resize(static_cast<std::size_t>(written) - std::count(text.end() - 2, text.end(), '='));
    return out;
}

TEST(ModuleSettings, TextHasOnlyTheUpdaterInWrittenOrder) {
    // The expected text is compact and keeps keys in their written order, so dump must add no
    // spaces and must not reorder keys.
    const std::string expected = R"({"updater":{"endpoints":["https://)" +
                                 std::string(deployment::download_host()) + R"(/latest.json"],"pubkey":")" +
                                 std::string(deployment::updater_pubkey()) +
                                 R"(","windows":{"installMode":"passive"}}})";
    EXPECT_EQ(module_settings().dump(), expected);
}

TEST(Deployment, HostsAreBareHostNames) {
    // A name must start and end with a letter or digit, with only dots and hyphens in between.
    // That leaves no room for a scheme, port, path or blank.
    const std::regex bare("[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?");
    for (auto host :
         {deployment::cloud_web_host(), deployment::cloud_content_domain(), deployment::cover_image_host(),
          deployment::digital_library_host(), deployment::reader_site_host(), deployment::download_host()}) {
        EXPECT_TRUE(std::regex_match(std::string(host), bare)) << host;
    }
}

// The key is the whole minisign public-key file: a comment line, then "Ed" + key id + Ed25519 key in base64.
TEST(Deployment, UpdaterKeyIsAMinisignPublicKeyFile) {
    const auto pubkey = deployment::updater_pubkey();
    // 152 base64 characters decode to 114 bytes of file text.
    ASSERT_EQ(pubkey.size(), 152u);
    const auto file = base64_decode(pubkey);
    ASSERT_TRUE(file.starts_with("untrusted comment: ")) << file;
    const auto line_end = file.find('\n');
    ASSERT_NE(line_end, std::string::npos);
    auto key_line = file.substr(line_end + 1);
    // The file's closing newline is removed so that only base64 characters are decoded for the key
    // line.
    if (key_line.ends_with('\n')) key_line.pop_back();
    const auto key = base64_decode(key_line);
    // 42 bytes are the 2 bytes "Ed", an 8-byte key id and a 32-byte Ed25519 key.
    EXPECT_EQ(key.size(), 42u);
    EXPECT_TRUE(key.starts_with("Ed"));
}

}  // namespace
}  // namespace lirva::definition
