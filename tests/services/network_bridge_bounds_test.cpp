// The bridge against servers that would hold it: bodies past the bound, coded bodies that unpack to
// gigabytes, and slow servers that must not keep other requests waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/network_bridge/network_bridge.h"
#include "support/compression.h"
#include "support/loopback_http_server.h"

namespace lirva::services {
namespace {

namespace support = lirva::testing;
using namespace std::chrono_literals;

// Kept 64-bit so that products such as 1024 * kMiB and 256 * kMiB, used for the sizes of the
// decoded bodies, are computed without narrowing.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Blocks on the promise until the bridge calls back, then parses the text as JSON. The callback
// holds the promise by reference, so waiting here also keeps the promise alive until the callback
// has run. An answer that never comes hangs the test.
nlohmann::json answer_of(NetworkBridge& bridge, const OpdsRequest& request) {
    std::promise<std::string> answer;
    bridge.request(request, [&answer](std::string text) { answer.set_value(std::move(text)); });
    return nlohmann::json::parse(answer.get_future().get());
}

// Parses the number after the key on the first line that starts with it, so "VmRSS:   52340 kB"
// gives 52340. std::stoull skips the spaces and stops at " kB". A key that is not found gives 0.
std::uint64_t status_kib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key)) return std::stoull(line.substr(key.size()));
    }
    return 0;
}

// The growth of this process's peak resident memory while `body` runs.
std::uint64_t peak_growth_mib(const std::function<void()>& body) {
    std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak from the present size
    const std::uint64_t before = status_kib("VmRSS:");
    body();
    const std::uint64_t peak = status_kib("VmHWM:");
    // The difference is truncated to whole MiB, so a peak 41000 KiB above the start gives 40. A
    // peak at or below the starting size counts as no growth, which keeps the unsigned subtraction
    // from wrapping.
    return peak > before ? (peak - before) / 1024 : 0;
}

// One over-bound case. The response is made lazily by the function, so the large bodies and the
// bombs are built only by the case that runs them, not when the suite is instantiated.
struct TooLarge {
    const char* name;
    std::function<support::ScriptedResponse()> response;  // made when the case runs
};

// Lets gtest print only the case name instead of dumping the struct's bytes.
void PrintTo(const TooLarge& c, std::ostream* os) { *os << c.name; }

class BodiesPastTheBound : public ::testing::TestWithParam<TooLarge> {};

TEST_P(BodiesPastTheBound, FailWithTheirOwnTextAndAreNeverHeld) {
    // Built once and captured by reference, so every request the server gets is answered with the
    // same response.
    const support::ScriptedResponse response = GetParam().response();
    support::LoopbackHttpServer server([&response](const support::RecordedRequest&) { return response; });
    // Every case exceeds this 4 MiB bound: the plain bodies are 6 MiB, and the coded ones unpack
    // to 256 MiB or 1 GiB.
    NetworkBridge bridge({.max_body_bytes = 4 * kMiB});
    nlohmann::json answer;
    const std::uint64_t growth =
        peak_growth_mib([&] { answer = answer_of(bridge, {.url = server.url("/big")}); });
    // The failure answer has a fixed shape: the error names the bound in MiB, ok is false, status
    // is 0 and the body is empty.
    EXPECT_EQ(answer["error"], "response body too large: over 4 MiB");
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["status"], 0);
    EXPECT_EQ(answer["body_b64"], "");
    // The bound's base64 and the test server's own copies of a plain body; unbounded, a bomb takes
    // gigabytes.
    EXPECT_LT(growth, 40u);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, BodiesPastTheBound,
    ::testing::Values(
        TooLarge{"brotli to 1 GiB",
                 [] {
                     return support::ScriptedResponse{.headers = {{"Content-Encoding", "br"}},
                                                      .body = support::brotli_of_zeros(1024 * kMiB)};
                 }},
        TooLarge{"gzip to 1 GiB",
                 [] {
                     return support::ScriptedResponse{.headers = {{"Content-Encoding", "gzip"}},
                                                      .body = support::gzip_of_zeros(1024 * kMiB)};
                 }},
        TooLarge{"gzip to 256 MiB, chunked",
                 [] {
                     return support::ScriptedResponse{
                         .headers = {{"Content-Encoding", "gzip"}, {"Transfer-Encoding", "chunked"}},
                         .body = support::chunked(support::gzip_of_zeros(256 * kMiB))};
                 }},
        TooLarge{"plain with its length",
                 [] { return support::ScriptedResponse{.body = std::string(6 * kMiB, 'a')}; }},
        TooLarge{"plain, chunked",
                 [] {
                     return support::ScriptedResponse{.headers = {{"Transfer-Encoding", "chunked"}},
                                                      .body = support::chunked(std::string(6 * kMiB, 'a'))};
                 }}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'. For example, "gzip to 256 MiB, chunked" becomes "gzip_to_256_MiB__chunked".
        std::string name;
        for (const char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(BridgeBound, ABodyOfExactlyTheBoundPasses) {
    support::LoopbackHttpServer server([](const support::RecordedRequest&) {
        // One MiB of zeros after gzip decoding, which is exactly the bound set below, so the bound
        // is inclusive.
        return support::ScriptedResponse{.headers = {{"Content-Encoding", "gzip"}},
                                         .body = support::gzip_of_zeros(kMiB)};
    });
    NetworkBridge bridge({.max_body_bytes = kMiB});
    const nlohmann::json answer = answer_of(bridge, {.url = server.url("/")});
    EXPECT_EQ(answer["error"], nullptr);
    // The length of the padded base64 text of 1 MiB: (1048576 + 2) / 3 = 349526 groups, times 4,
    // gives 1398104 characters.
    EXPECT_EQ(answer["body_b64"].get<std::string>().size(), (kMiB + 2) / 3 * 4);
}

TEST(BridgeBound, AnAnswerWithoutBodyIsNotJudgedByTheLengthItAnnounces) {
    support::LoopbackHttpServer server([](const support::RecordedRequest& request) {
        // Neither a HEAD reply nor a 304 carries a body, yet both announce 8 MiB, which is above
        // the 1 MiB bound. The bridge must not reject them because of the announced length.
        return support::ScriptedResponse{.status = request.method == "HEAD" ? 200 : 304,
                                         .headers = {{"Content-Length", std::to_string(8 * kMiB)}}};
    });
    NetworkBridge bridge({.max_body_bytes = kMiB});
    for (const char* method : {"HEAD", "GET"}) {
        const nlohmann::json answer = answer_of(bridge, {.url = server.url("/"), .method = method});
        EXPECT_EQ(answer["error"], nullptr) << method;
        EXPECT_EQ(answer["body_b64"], "") << method;
    }
}

TEST(BridgeWaits, AFastRequestIsAnsweredWhileSixtyFourSlowOnesTrickle) {
    support::LoopbackHttpServer slow([](const support::RecordedRequest&) {
        return support::ScriptedResponse{.body = "x", .stall = support::Stall::Trickle};
    });
    support::LoopbackHttpServer fast(
        [](const support::RecordedRequest&) { return support::ScriptedResponse{.body = "fast"}; });
    std::atomic<int> slow_answers{0};
    // Held in an optional, built in place, so the bridge can be destroyed mid-test with reset
    // while the servers and the counter it reports into are still alive.
    std::optional<NetworkBridge> bridge(std::in_place);
    for (int i = 0; i < 64; ++i)
        bridge->request({.url = slow.url("/slow")}, [&](std::string) { ++slow_answers; });
    // Polls up to 100 times at 50 ms, about 5 s in all, until all 64 slow connections are open.
    // This makes the fast request really queue behind them.
    for (int waited = 0; slow.connections() < 64 && waited < 100; ++waited) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(slow.connections(), 64u);

    std::promise<std::string> answer;
    bridge->request({.url = fast.url("/fast")},
                    [&answer](std::string text) { answer.set_value(std::move(text)); });
    auto arrived = answer.get_future();
    // One second is the limit for the fast answer. If the fast request had to wait behind the slow
    // ones, it would miss this.
    ASSERT_EQ(arrived.wait_for(1s), std::future_status::ready);
    // "ZmFzdA==" is the base64 of the four bytes "fast" served by the fast server.
    EXPECT_EQ(nlohmann::json::parse(arrived.get())["body_b64"], "ZmFzdA==");
    EXPECT_EQ(slow_answers, 0);

    // Ending the bridge stops its thread with the slow calls still waiting; they are dropped unanswered.
    bridge.reset();
    // Checked after reset has returned, so any slow callback run during or after teardown would
    // show here.
    EXPECT_EQ(slow_answers, 0);
}

}  // namespace
}  // namespace lirva::services
