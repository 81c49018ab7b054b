/*
 * Tests Updater::check against a local HTTPS release server whose answer at /latest.json each test
 * scripts. The fixture builds a fresh Updater per check, with current version 2.12.1151, the
 * server's trust anchors and an optional bundle type, and the tests look at the update found, the
 * requests the server recorded and the exact error texts. The last test drives http_get directly
 * against a socket that never answers, to show that a stop request ends a stuck transfer.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <future>
#include <nlohmann/json.hpp>

#include "base/unique_fd.h"
#include "gantry/updater/updater.h"
#include "http_get.h"
#include "release_server.h"
#include "temp_folder.h"

namespace gantry::updater {
namespace {

using lirva::testing::ScriptedResponse;
using Json = nlohmann::ordered_json;

// A 200 answer that declares its body as JSON.
ScriptedResponse json_answer(const Json& body) {
    return {200, "OK", {{"Content-Type", "application/json"}}, body.dump()};
}

// The multi-platform manifest form: the download entries sit under "platforms", keyed by platform
// name.
Json manifest(const std::string& version, const Json& platforms) {
    return Json{{"version", version},
                {"notes", "Fixes"},
                {"pub_date", "2026-12-01T00:00:00Z"},
                {"platforms", platforms}};
}

// The plain Linux entry, which a program with an empty bundle type resolves to.
const Json kLinuxEntry = {{"linux-x86_64", {{"url", "https://x/a.deb"}, {"signature", "S"}}}};

class UpdaterCheck : public ::testing::Test {
  protected:
    lirva::testing::TempFolder temp;
    gantry::testing::ReleaseServer server{temp.path()};

    // An empty endpoint means the server's /latest.json. The public key is only a placeholder,
    // since no test here downloads anything, and the current version 2.12.1151 is the one every
    // manifest is compared against.
    base::Result<Updater> updater(std::string bundle_type = "", std::string endpoint = "") const {
        UpdaterSettings settings;
        settings.endpoints = {endpoint.empty() ? server.url("/latest.json") : endpoint};
        settings.pubkey = "unused";
        ProgramInfo program{*Version::parse("2.12.1151"), {}, std::move(bundle_type)};
        return Updater::build(settings, program, TestSeams{server.trust_anchors(), {}}, nullptr);
    }
    // Each call builds its own Updater, so it fetches whatever the server answers at that moment;
    // a build failure is returned unchanged as the check's error.
    base::Result<std::optional<Update>> check(std::string bundle_type = "") const {
        auto u = updater(std::move(bundle_type));
        if (!u) return tl::unexpected(u.error());
        return u->check();
    }
};

TEST_F(UpdaterCheck, NewerBuildIsReportedFromTheRequestedManifest) {
    server.serve("/latest.json", json_answer(manifest("2.13.0", kLinuxEntry)));
    const auto found = check();
    ASSERT_TRUE(found) << found.error().message;
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->version, "2.13.0");
    EXPECT_EQ((*found)->notes, "Fixes");
    EXPECT_EQ((*found)->download_url, "https://x/a.deb");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/latest.json");
    // The check asks for JSON explicitly.
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
}

TEST_F(UpdaterCheck, NoNewerBuild) {
    // Equal, older patch, a pre-release of the same version (lower than the release) and an older
    // major: each gives an empty result rather than an error.
    for (const char* version : {"2.12.1151", "2.12.1150", "2.12.1151-rc.1", "1.99.9999"}) {
        server.serve("/latest.json", json_answer(manifest(version, kLinuxEntry)));
        const auto found = check();
        ASSERT_TRUE(found) << version << ": " << found.error().message;
        EXPECT_FALSE(*found) << version;
    }
    // An empty 204 answer also means that no update exists.
    server.serve("/latest.json", {204, "No Content", {}, ""});
    const auto none = check();
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

// A flat manifest with url and signature at the top level has no platform keys and serves whatever
// platform asks.
TEST_F(UpdaterCheck, NotesAreOptionalAndASinglePlatformManifestServesAll) {
    server.serve("/latest.json",
                 json_answer(Json{{"version", "3.0.0"}, {"url", "https://x/b.deb"}, {"signature", "S"}}));
    const auto found = check();
    ASSERT_TRUE(found && *found);
    EXPECT_FALSE((*found)->notes);
    EXPECT_EQ((*found)->download_url, "https://x/b.deb");
}

// Bundle type "deb" picks the "linux-x86_64-deb" entry over "linux-x86_64"; with an empty bundle
// type the plain entry is used even though the deb one exists.
TEST_F(UpdaterCheck, PackagedProgramPrefersItsKindsEntry) {
    Json platforms = kLinuxEntry;
    platforms["linux-x86_64-deb"] = {{"url", "https://x/deb"}, {"signature", "S"}};
    server.serve("/latest.json", json_answer(manifest("2.13.0", platforms)));
    EXPECT_EQ((*check("deb"))->download_url, "https://x/deb");
    EXPECT_EQ((*check(""))->download_url, "https://x/a.deb");
}

// The first two cases show that the missing platform is an error whether the version is newer
// (9.0.0) or older (1.0.0) than the running one. The fallback list names the deb entry first
// because every case checks with bundle type "deb".
TEST_F(UpdaterCheck, FailuresCarryTheirTexts) {
    const Json other_platform = {{"windows-x86_64", {{"url", "u"}, {"signature", "S"}}}};
    const struct {
        ScriptedResponse answer;
        std::string text;
    } cases[] = {
        {json_answer(manifest("9.0.0", other_platform)),
         "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found in the "
         "response "
         "`platforms` object"},
        {json_answer(manifest("1.0.0", other_platform)),
         "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found in the "
         "response "
         "`platforms` object"},
        {{404, "Not Found", {}, "{}"}, "Could not fetch a valid release JSON from the remote"},
        {{500, "Internal Server Error", {}, ""}, "Could not fetch a valid release JSON from the remote"},
        {json_answer(Json{{"notes", "x"}}), "missing field `version`"},
        {json_answer(Json{{"version", "two"}, {"url", "u"}, {"signature", "S"}}),
         "invalid semantic version \"two\": expected major.minor.patch"},
    };
    // Each case replaces the answer at /latest.json before checking, so the cases run against one
    // server in turn.
    for (const auto& c : cases) {
        server.serve("/latest.json", c.answer);
        const auto found = check("deb");
        ASSERT_FALSE(found) << c.text;
        EXPECT_EQ(found.error().message, c.text);
    }
    server.serve("/latest.json", {200, "OK", {}, "{not json"});
    // A body that is not JSON surfaces the JSON library's own parse error text.
    EXPECT_TRUE(check().error().message.starts_with("[json.exception.parse_error"));
}

TEST_F(UpdaterCheck, CertificatesAreChecked) {
    server.serve("/latest.json", json_answer(manifest("2.13.0", kLinuxEntry)));
    // Built without TestSeams, the updater lacks the server's test trust anchors, so the TLS
    // handshake must fail and the error must mention the certificate.
    UpdaterSettings settings{{server.url("/latest.json")}, "K"};
    auto untrusting = Updater::build(settings, {*Version::parse("1.0.0"), {}, ""}, {}, nullptr);
    const auto found = untrusting->check();
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().message.find("certificate"), std::string::npos) << found.error().message;
}

TEST_F(UpdaterCheck, NoEndpointFailsTheBuildAndTwoChecksRunAtOnce) {
    // Every field defaulted means an empty endpoint list, which build refuses before anything else
    // happens.
    EXPECT_EQ(Updater::build({}, {}, {}, nullptr).error().message,
              "Updater does not have any endpoints set.");
    server.serve("/latest.json", json_answer(manifest("2.13.0", kLinuxEntry)));
    // Two checks on separate threads, each with its own Updater; both must succeed and the server
    // must see exactly two requests, one per check.
    auto first = std::async(std::launch::async, [this] { return check(); });
    auto second = std::async(std::launch::async, [this] { return check(); });
    EXPECT_EQ((*first.get())->version, "2.13.0");
    EXPECT_EQ((*second.get())->version, "2.13.0");
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(UpdaterCheck, RedirectToPlainHttpIsFollowedOnlyWhenInsecureTransportIsAllowed) {
    lirva::testing::LoopbackHttpServer plain(
        [](const auto&) { return json_answer(manifest("2.13.0", kLinuxEntry)); });
    // The HTTPS endpoint redirects to a plain-HTTP loopback server that would answer with a newer
    // manifest.
    server.serve("/latest.json", {302, "Found", {{"Location", plain.url("/latest.json")}}, ""});
    for (bool insecure : {false, true}) {
        UpdaterSettings settings{{server.url("/latest.json")}, "unused"};
        settings.dangerous_insecure_transport_protocol = insecure;
        const auto u = Updater::build(settings, {*Version::parse("2.12.1151"), {}, ""},
                                      TestSeams{server.trust_anchors(), {}}, nullptr);
        const auto found = u->check();
        if (!insecure) {
            ASSERT_FALSE(found);
            // Refusal must come before any connection is made: the plain server records no request
            // at all.
            EXPECT_TRUE(plain.requests().empty()) << found.error().message;
            continue;
        }
        ASSERT_TRUE(found) << found.error().message;
        ASSERT_TRUE(*found);
        EXPECT_EQ((*found)->version, "2.13.0");
        EXPECT_EQ(plain.requests().size(), 1u);
    }
}

TEST(HttpGet, GivesUpWhenTheProgramEnds) {
    // A server that takes the connection into its backlog and never answers.
    base::UniqueFd silent(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Port zero in the zeroed address lets the kernel choose a free port; getsockname then reads
    // back the one it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The socket never calls accept, so the client's connection completes in the backlog and then
    // waits forever for an answer.
    ASSERT_EQ(::listen(silent.get(), 4), 0);
    ASSERT_EQ(::getsockname(silent.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/latest.json";

    std::stop_source ending;
    HttpOptions options;
    options.insecure_transport = true;
    options.stop = ending.get_token();
    auto got = std::async(std::launch::async, [&] {
        return http_get(url, "application/json", options, [](auto) -> base::Result<void> { return {}; });
    });
    // After 300 ms the call is still blocked, which shows that it was waiting on the server and
    // not done early.
    EXPECT_EQ(got.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ending.request_stop();
    // Only a guard against a hang: the transfer looks at the stop about once a second.
    ASSERT_EQ(got.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Stopping turns the transfer into a failure, not an empty success.
    EXPECT_FALSE(got.get());
}

}  // namespace
}  // namespace gantry::updater
