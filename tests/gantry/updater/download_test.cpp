/*
 * Tests Updater::download_and_install from download through signature check to the hand-over to a
 * package installer. The fixture points TMPDIR at a folder of its own so that downloads_empty can
 * prove nothing is left after a refusal, puts a shell script in place of the privilege helper that
 * records its arguments, the modes and the package, and signs published content with a
 * MinisignTool whose public key the Updater is built with. install passes the trust anchors,
 * helper path and an optional size bound as TestSeams, and an end callback that sets ended.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "endless_server.h"
#include "gantry/updater/updater.h"
#include "minisign_tool.h"
#include "release_server.h"
#include "temp_folder.h"
#include "tls_file_server.h"

namespace gantry::updater {
namespace {

using gantry::testing::read_whole;
namespace fs = std::filesystem;

// Starts the way a Debian package archive starts and then carries 300000 'p' bytes; signed plain
// text without this start is refused as an invalid binary.
const std::string kPackage =
    "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n" + std::string(300000, 'p');

// Stands in for the privilege helper: records its arguments, the modes of the folder and file it was
// given and a copy of the file, since the hand-over removes them once the helper is done.
constexpr const char* kStandIn = R"sh(#!/bin/sh
record="$(dirname "$0")/record"
mkdir -p "$record"
printf '%s\n' "$@" > "$record/args.part"
package="$6"
stat -c %a "$(dirname "$package")" "$package" > "$record/modes"
cp "$package" "$record/package"
mv "$record/args.part" "$record/args"
)sh";

class UpdaterDownload : public ::testing::Test {
  protected:
    lirva::testing::TempFolder temp;
    gantry::testing::ReleaseServer server{temp.path()};
    gantry::testing::MinisignTool maker{temp.path() / "maker"};
    fs::path downloads = temp.path() / "tmp";
    fs::path stand_in = temp.path() / "helper" / "pkexec";
    fs::path trust_anchors = server.trust_anchors();
    bool ended = false;

    void SetUp() override {
        fs::create_directories(downloads);
        ::setenv("TMPDIR", downloads.c_str(), 1);
        fs::create_directories(stand_in.parent_path());
        gantry::testing::write_whole(stand_in, kStandIn);
        fs::permissions(stand_in, fs::perms::owner_all);
    }
    // TMPDIR is cleared again so that the tests that follow use the system default.
    void TearDown() override { ::unsetenv("TMPDIR"); }

    // Serves `content` at /file with a signature made by `signer` over it.
    Update published(const std::string& content, const gantry::testing::MinisignTool& signer,
                     bool legacy = false) {
        // Each call replaces what the server returns at /lirva_2.13.0_amd64.deb; the signature
        // covers the content written here, and the Update has no notes and no date.
        const auto file = temp.write("published", content);
        server.serve("/lirva_2.13.0_amd64.deb", {200, "OK", {}, content});
        return Update{"2.13.0", std::nullopt, std::nullopt, server.url("/lirva_2.13.0_amd64.deb"),
                      signer.sign(file, legacy)};
    }
    // The same update served at `path` with `response` in place of the published file.
    Update answered(Update update, const std::string& path, lirva::testing::ScriptedResponse response) {
        // Keeps the signature of the update passed in but points its URL at a scripted answer
        // under another path.
        server.serve(path, std::move(response));
        update.download_url = server.url(path);
        return update;
    }
    base::Result<void> install(const Update& update, bool insecure = false,
                               std::optional<std::uint64_t> limit = std::nullopt) {
        UpdaterSettings settings{{server.url("/latest.json")}, maker.public_key()};
        settings.dangerous_insecure_transport_protocol = insecure;
        // The end callback sets ended, which the tests read to tell whether the updater went as
        // far as handing over.
        auto updater = Updater::build(settings, {*Version::parse("2.12.1151"), {"--gtest_filter=-*"}, ""},
                                      {trust_anchors, stand_in, limit}, [this] { ended = true; });
        return updater->download_and_install(update);
    }
    bool downloads_empty() const { return fs::is_empty(downloads); }
    fs::path record() const { return stand_in.parent_path() / "record"; }
    bool wait_for_record() const {
        for (int i = 0; i < 500 && !fs::exists(record() / "args"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(record() / "args");
    }
};

TEST_F(UpdaterDownload, VerifiedPackageGoesToThePackageInstaller) {
    // Both signature formats made by the tool, current and legacy, must be accepted.
    for (bool legacy : {false, true}) {
        fs::remove_all(record());
        ended = false;
        const auto installed = install(published(kPackage, maker, legacy));
        ASSERT_TRUE(installed) << installed.error().message;
        EXPECT_TRUE(ended);
        ASSERT_TRUE(wait_for_record());
        const std::string args = read_whole(record() / "args");
        const auto package = args.substr(args.rfind("--\n") + 3);
        EXPECT_TRUE(args.starts_with("dpkg\n-i\n--force-confdef\n--force-confold\n--\n" + downloads.string() +
                                     "/gantry-update-"))
            << args;
        EXPECT_TRUE(package.ends_with("/lirva_2.13.0_amd64.deb\n")) << package;
        // The folder holding the download is 0700 and the package 0600 at the moment the helper
        // sees them.
        EXPECT_EQ(read_whole(record() / "modes"), "700\n600\n");
        EXPECT_EQ(read_whole(record() / "package"), kPackage);
    }
    // Every download request asked for raw bytes, across both legs and any redirects.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.header("Accept"), "application/octet-stream") << request.target;
}

TEST_F(UpdaterDownload, RefusedDownloadsLeaveNothingBehindAndStartNothing) {
    gantry::testing::MinisignTool stranger(temp.path() / "stranger");
    const auto signed_package = published(kPackage, maker);
    const struct {
        Update update;
        std::string text;
    } cases[] = {
        {answered(signed_package, "/gone.deb", {404, "Not Found", {}, "missing"}),
         "`Download request failed with status: 404 Not Found`"},
        // The text names the code's registered phrase, whatever the server says or leaves out (as
        // HTTP/2 always does).
        {answered(signed_package, "/nope.deb", {404, "Nope", {}, "missing"}),
         "`Download request failed with status: 404 Not Found`"},
        {answered(signed_package, "/busy.deb", {503, "", {}, ""}),
         "`Download request failed with status: 503 Service Unavailable`"},
        {published(kPackage, stranger),
         "The signature was created with a different key than the one provided"},
        {published("plain text, signed\n", maker), "invalid updater binary format"},
        {published("plain text, signed\n", maker, true), "invalid updater binary format"},
    };
    // Every refusal must leave the TMPDIR folder empty.
    for (const auto& c : cases) {
        const auto installed = install(c.update);
        ASSERT_FALSE(installed) << c.text;
        EXPECT_EQ(installed.error().message, c.text);
        EXPECT_TRUE(downloads_empty()) << c.text;
    }
    auto tampered = published(kPackage, maker);
    // The signature was made over kPackage, but the server now sends one byte more, so the
    // signature check must fail on the content.
    server.serve("/lirva_2.13.0_amd64.deb", {200, "OK", {}, kPackage + "!"});
    EXPECT_EQ(install(tampered).error().message, "The signature verification failed");
    EXPECT_TRUE(downloads_empty());
    EXPECT_FALSE(ended);
    EXPECT_FALSE(fs::exists(record()));
}

TEST_F(UpdaterDownload, StatusOverHttp2IsNamedWithItsPhrase) {
    TlsFileServer nginx(NGINX_PROGRAM, temp.folder("served"), temp.path() / "nginx", true);
    // install reads trust_anchors at call time, so swapping in nginx's certificate here makes the
    // HTTPS download to nginx trusted.
    trust_anchors = nginx.certificate();
    auto update = published(kPackage, maker);
    update.download_url = nginx.url("/lirva_2.13.0_amd64.deb");
    const auto refused = install(update);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "`Download request failed with status: 404 Not Found`");
    // HTTP/2 has no reason phrase at all: the answer must have come that way for this to show.
    std::string log;
    // Polls up to 200 times 10 ms, since the access log can be written after the answer has
    // reached the client.
    for (int i = 0; i < 200 && (log = read_whole(nginx.access_log())).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(log, "HTTP/2.0 404\n");
    EXPECT_TRUE(downloads_empty());
}

TEST_F(UpdaterDownload, InstallerComesOverPlainHttpOnlyWhenInsecureTransportIsAllowed) {
    lirva::testing::LoopbackHttpServer plain([](const auto&) {
        return lirva::testing::ScriptedResponse{200, "OK", {}, kPackage};
    });
    const auto plain_url = plain.url("/lirva_2.13.0_amd64.deb");
    auto direct = published(kPackage, maker);
    // redirected is copied from direct before direct's URL changes, so it still starts at the
    // HTTPS /moved.deb and reaches plain HTTP only through the 302.
    const auto redirected = answered(direct, "/moved.deb", {302, "Found", {{"Location", plain_url}}, ""});
    direct.download_url = plain_url;
    for (const auto& leg : {direct, redirected}) {
        const auto refused = install(leg);
        ASSERT_FALSE(refused) << leg.download_url;
        EXPECT_TRUE(plain.requests().empty()) << leg.download_url << ": " << refused.error().message;
        EXPECT_TRUE(downloads_empty());
        EXPECT_FALSE(ended);
    }
    // Counts the expected plain requests: each allowed leg adds exactly one.
    std::size_t plain_requests = 0;
    for (const auto& leg : {direct, redirected}) {
        const auto installed = install(leg, true);
        ASSERT_TRUE(installed) << leg.download_url << ": " << installed.error().message;
        EXPECT_EQ(plain.requests().size(), ++plain_requests);
        EXPECT_TRUE(ended);
        ASSERT_TRUE(wait_for_record());
        // The record and ended are cleared between legs, so the second leg's wait cannot be
        // satisfied by what the first one left.
        fs::remove_all(record());
        ended = false;
    }
}

TEST_F(UpdaterDownload, EndlessInstallerIsRefusedAtTheBoundWithNothingLeft) {
    // The bound is 1 MiB, 1048576 bytes, against a server that would send up to 256 MiB before it
    // gives up.
    constexpr std::uint64_t kBound = 1u << 20;
    gantry::testing::EndlessServer endless(server.tls(), 256u << 20);
    auto update = published(kPackage, maker);
    update.download_url = endless.url("/lirva_2.13.0_amd64.deb");
    const auto refused = install(update, false, kBound);
    ASSERT_FALSE(refused);
    // The refusal text gives the bound in MiB: 1u << 20 reads as "1 MiB".
    EXPECT_EQ(refused.error().message, "the installer is larger than 1 MiB");
    EXPECT_TRUE(downloads_empty());
    EXPECT_FALSE(ended);
    // The transfer ends at the bound: what the server got out beyond it sat in loopback's socket
    // buffers (a few MiB), far below the 256 MiB it would send to a client that read on.
    EXPECT_LT(endless.body_sent(), kBound + (32u << 20));
}

}  // namespace
}  // namespace gantry::updater
