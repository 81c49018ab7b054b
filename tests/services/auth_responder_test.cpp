// The sign-in responder over real loopback connections: what the browser tab gets and what the page
// is handed, for the redirects a provider (or anything else on the machine) may send.
#include "services/sign_in/auth_responder.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "loopback_client.h"
#include "platform/loopback_socket.h"

namespace lirva::services {
namespace {

using lirva::testing::connect_loopback;
using lirva::testing::read_reply;
using lirva::testing::send_text;

// Every reply page starts with this markup, and the message and the closing paragraph tag follow
// it.
const std::string kPageStart =
    "<!doctype html><meta name=viewport content='width=device-width,initial-scale=1'><title>Lirva</title>"
    "<style>body{margin:18vh 8vw;font:17px/1.5 system-ui,sans-serif;color:#1F1F23;background:#FAF6F1}"
    "b{font-weight:600}</style><p><b>Lirva</b></p><p>";

// The Content-Length is passed in as literal text, so any change to kPageStart or to a message
// also means updating the number. The test compares the whole reply byte for byte.
std::string page(const std::string& length, const std::string& message) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + length +
           "\r\nConnection: close\r\n\r\n" + kPageStart + message + "</p>";
}

const std::string kConnectedPage =
    page("309", "Connected. You can close this tab \u2014 Lirva has your library.");
const std::string kNotConnectedPage = page("293", "Not connected. Return to Lirva and try again.");
// Every script that is evaluated starts with this, so the page's callback runs only if the page
// has defined it.
const std::string kPrefix = "if (window.__lirvaAuthResult) window.__lirvaAuthResult(";

// What reached the window, in order: "focus" and the evaluated scripts.
class Recorder {
  public:
    // Both callbacks capture this. The Recorder must outlive any responder that holds them, which
    // is why AuthResponderTest declares recorder before responder, so it is destroyed after it.
    AuthReport report() {
        return {[this] { add("focus"); }, [this](std::string script) { add(std::move(script)); }};
    }
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Waits (generously) until something has arrived.
    std::vector<std::string> wait_for_events() {
        std::unique_lock lock(mutex_);
        // After 60 seconds it returns whatever it has, even if that is empty, so a missing report
        // fails the caller's expectation instead of hanging.
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return !events_.empty(); });
        return events_;
    }

  private:
    void add(std::string event) {
        {
            // The lock covers only the push, and the notify follows once it is released, so a
            // woken waiter can take the lock at once.
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// The whole reply to one request sent on a fresh connection.
std::string send_request(std::uint16_t port, const std::string& request) {
    return lirva::testing::exchange(port, request);
}

// Closed without a byte of reply; a connection the responder never accepted is reset instead.
bool no_reply(const std::string& reply) { return reply.empty() || reply == "<reset>"; }

// For example, script(R"({"code":"x"})") gives kPrefix followed by {"code":"x"} and a closing
// parenthesis.
std::string script(const std::string& json) { return kPrefix + json + ")"; }

class AuthResponderTest : public ::testing::Test {
  protected:
    // emplace replaces any earlier responder, so a test can start a second sign-in after finish.
    // running is set true first so that the responder can clear it when the sign-in ends or the
    // port cannot be bound.
    void start(AuthLimits limits = {}, std::uint16_t port = 0) {
        responder.emplace(limits);
        running = true;
        responder->start(port, recorder.report(), running);
    }
    // Gives zero when the responder has no port.
    std::uint16_t port() { return responder->port().value_or(0); }
    // Joins the responder once it has answered, so everything it reports has arrived.
    std::vector<std::string> finish() {
        // stop joins the responder, so the events read after it are complete.
        responder->stop();
        return recorder.events();
    }

    Recorder recorder;
    std::atomic<bool> running{false};
    std::optional<AuthResponder> responder;
};

struct RedirectCase {
    const char* name;
    std::string request;
    bool connected;
    std::string result_json;
};

class RedirectTest : public AuthResponderTest, public ::testing::WithParamInterface<RedirectCase> {};

// A successful sign-in reports focus before its script. Every case hands the page exactly one
// script and leaves running false.
TEST_P(RedirectTest, AnswersTheTabAndHandsThePageItsResult) {
    const RedirectCase& c = GetParam();
    start();
    EXPECT_EQ(send_request(port(), c.request), c.connected ? kConnectedPage : kNotConnectedPage);
    std::vector<std::string> expected;
    if (c.connected) expected.push_back("focus");
    expected.push_back(script(c.result_json));
    EXPECT_EQ(finish(), expected);
    EXPECT_FALSE(running);
}

const std::string kTail = " HTTP/1.1\r\nHost: localhost:47017\r\n\r\n";

// %2B decodes to +, and a literal + decodes to a space. A second code overrides the first, a key
// without = gets an empty value, and code wins over error. Keys are matched before
// percent-decoding, so %63ode is not code. With no space after the target, the target runs to the
// end of the line, CRLF included. Two spaces after GET, a line without a space, and a request line
// of over 9000 bytes are all denied.
INSTANTIATE_TEST_SUITE_P(
    Requests, RedirectTest,
    ::testing::Values(
        RedirectCase{"code_and_state", "GET /auth?code=abc123&state=s%2B1" + kTail, true,
                     R"({"code":"abc123","state":"s+1"})"},
        RedirectCase{"only_error", "GET /auth?error=access%5Fdenied&error_description=x" + kTail, false,
                     R"({"error":"access_denied"})"},
        RedirectCase{"no_query", "GET /auth" + kTail, false, R"({"error":"denied"})"},
        RedirectCase{"another_path", "GET /favicon.ico" + kTail, false, R"({"error":"denied"})"},
        RedirectCase{"both_keys", "GET /auth?error=e&code=c" + kTail, true, R"({"code":"c"})"},
        RedirectCase{"code_without_equals", "GET /auth?code&state=s" + kTail, true,
                     R"({"code":"","state":"s"})"},
        RedirectCase{"blank_escapes", "GET /auth?code=a%20b+c" + kTail, true, R"({"code":"a b c"})"},
        RedirectCase{"code_twice", "GET /auth?code=first&code=second" + kTail, true, R"({"code":"second"})"},
        RedirectCase{"two_spaces_after_method", "GET  /auth?code=x" + kTail, false, R"({"error":"denied"})"},
        RedirectCase{"quote_and_reverse_solidus", "GET /auth?code=a%22b%5Cc" + kTail, true,
                     R"({"code":"a\"b\\c"})"},
        RedirectCase{"no_second_space_keeps_line_break", "GET /auth?code=x\r\n\r\n", true,
                     R"({"code":"x\r\n"})"},
        RedirectCase{"keys_compared_before_decoding", "GET /auth?%63ode=x" + kTail, false,
                     R"({"error":"denied"})"},
        RedirectCase{"line_without_space", "GET\r\n", false, R"({"error":"denied"})"},
        RedirectCase{"empty_line", "\r\n", false, R"({"error":"denied"})"},
        RedirectCase{"control_character", "GET /auth?code=%01" + kTail, true, R"({"code":"\u0001"})"},
        RedirectCase{"request_line_too_long", "GET /auth?code=" + std::string(9000, 'a') + kTail, false,
                     R"({"error":"denied"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthResponderTest, QuotationMarkAndReverseSolidusArriveUnchangedInThePage) {
    start();
    send_request(port(), "GET /auth?code=%22%5C%22" + kTail);
    auto events = finish();
    ASSERT_EQ(events.size(), 2u);
    const std::string& evaluated = events[1];
    ASSERT_TRUE(evaluated.starts_with(kPrefix) && evaluated.ends_with(")"));
    // The script is parsed as JSON, not compared as text, to show that the escaping round-trips:
    // the decoded code is a quotation mark, a reverse solidus and a quotation mark.
    auto object =
        nlohmann::json::parse(evaluated.substr(kPrefix.size(), evaluated.size() - kPrefix.size() - 1));
    EXPECT_EQ(object["code"], "\"\\\"");
}

// Any local process may send such a line: it must not end the sign-in that the browser completes next.
TEST_F(AuthResponderTest, LineThatIsNotTextGetsNoReplyAndTheRealRedirectThatFollowsDeliversTheCode) {
    start();
    // \xff and a lone \xc3 are not valid UTF-8. Such connections are closed without a reply,
    // report nothing and leave running set.
    EXPECT_TRUE(no_reply(send_request(port(), "GET /auth?code=\xff" + kTail)));
    EXPECT_TRUE(no_reply(send_request(port(), "GET /auth?code=\xc3" + kTail)));
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_TRUE(running);
    EXPECT_EQ(send_request(port(), "GET /auth?code=real" + kTail), kConnectedPage);
    EXPECT_EQ(finish(), (std::vector<std::string>{"focus", script(R"({"code":"real"})")}));
    EXPECT_FALSE(running);
}

TEST_F(AuthResponderTest, PartialLineEndedByTheClientCounts) {
    start();
    auto fd = connect_loopback(port());
    ASSERT_TRUE(send_text(fd.get(), "GET /auth?code=z"));
    ::shutdown(fd.get(), SHUT_WR);
    EXPECT_EQ(read_reply(fd.get()), kConnectedPage);
    EXPECT_EQ(finish(), (std::vector<std::string>{"focus", script(R"({"code":"z"})")}));
}

TEST_F(AuthResponderTest, ConnectionsWithoutARequestDoNotCountAndTheRealRedirectIsAnswered) {
    AuthLimits limits;
    // The short wait lets the silent connection time out quickly.
    limits.first_line_wait = std::chrono::milliseconds(300);
    start(limits);
    // This connection sends nothing and closes at once, and it must not count as a redirect.
    auto closed_at_once = connect_loopback(port());
    closed_at_once.reset();
    auto silent = connect_loopback(port());
    // The silent connection is closed without a reply once its wait is over.
    EXPECT_TRUE(no_reply(read_reply(silent.get())));
    // This one stays open and unused while the real request comes in on a fresh connection.
    auto speculative = connect_loopback(port());
    EXPECT_EQ(send_request(port(), "GET /auth?code=real" + kTail), kConnectedPage);
    EXPECT_EQ(finish(), (std::vector<std::string>{"focus", script(R"({"code":"real"})")}));
    // The one waiting beside it is closed with the responder.
    EXPECT_TRUE(no_reply(read_reply(speculative.get())));
}

TEST_F(AuthResponderTest, OneShotListenerRefusesLaterConnections) {
    start();
    const std::uint16_t used = port();
    send_request(used, "GET /auth" + kTail);
    finish();
    // Once one request has been answered the listener is closed, so a new connection to the same
    // port fails.
    EXPECT_FALSE(connect_loopback(used));
}

TEST_F(AuthResponderTest, HeldPortReportsPortBusyAndClearsTheFlag) {
    auto holder = platform::listen_loopback(0);
    ASSERT_TRUE(holder);
    // Binding the held port fails. The port-busy script arrives without a focus, and running is
    // cleared before start returns.
    start({}, *platform::bound_port(*holder));
    EXPECT_FALSE(running);
    EXPECT_EQ(recorder.events(), std::vector<std::string>{script(R"({"error":"port-busy"})")});
}

TEST_F(AuthResponderTest, StopEndsAWaitingResponderWithoutAReport) {
    start();
    auto speculative = connect_loopback(port());
    // A stop with no request gives no report and closes the pending connection without a reply.
    EXPECT_TRUE(finish().empty());
    EXPECT_FALSE(running);
    EXPECT_TRUE(no_reply(read_reply(speculative.get())));
}

TEST_F(AuthResponderTest, PortIsFreeForTheNextSignInRightAfterARedirect) {
    start();
    const std::uint16_t used = port();
    send_request(used, "GET /auth?code=1" + kTail);
    finish();
    // Binding the same port again straight after finish succeeds, so the closed redirect
    // connection does not keep it taken.
    start({}, used);
    EXPECT_TRUE(running);
    EXPECT_EQ(send_request(used, "GET /auth?code=2" + kTail), kConnectedPage);
    EXPECT_EQ(finish().back(), script(R"({"code":"2"})"));
}

}  // namespace
}  // namespace lirva::services
