#include "services/network_bridge/network_bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "services/text/base64.h"
#include "support/compression.h"
#include "support/loopback_http_server.h"
#include "support/self_signed_tls.h"
#include "support/tinyproxy_process.h"

namespace lirva::services {
namespace {

namespace support = lirva::testing;
using std::chrono::milliseconds;
using ::testing::UnorderedElementsAre;

// The bridge reads its proxy from the environment; each test starts with none and gets back what was
// there before.
class ScopedProxyEnvironment {
  public:
    ScopedProxyEnvironment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    ~ScopedProxyEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    ScopedProxyEnvironment(const ScopedProxyEnvironment&) = delete;
    ScopedProxyEnvironment& operator=(const ScopedProxyEnvironment&) = delete;

  private:
    static constexpr const char* kNames[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                                             "ALL_PROXY",  "all_proxy",  "NO_PROXY",    "no_proxy"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class OpdsBridge : public ::testing::Test {
  protected:
    ScopedProxyEnvironment environment_;
};

support::ScriptedResponse text_response(int status, std::string body,
                                        support::RawHeaders headers = {{"Content-Type", "text/plain"}}) {
    return {.status = status, .reason = "Reason", .headers = std::move(headers), .body = std::move(body)};
}

support::ScriptedResponse redirect(int status, std::string location) {
    return {
        .status = status, .reason = "Moved", .headers = {{"Location", std::move(location)}}, .body = "moved"};
}

support::Script always(support::ScriptedResponse response) {
    return [response](const support::RecordedRequest&) { return response; };
}

std::string body_of(const OpdsResponse& response) {
    const auto decoded = base64_decode(response.body_b64);
    return decoded ? *decoded : "<not base64: " + decoded.error().message + ">";
}

void expect_failure(const OpdsResponse& response, const std::string& error) {
    EXPECT_EQ(response.error, error);
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.content_type, "");
    EXPECT_EQ(response.final_url, "");
    EXPECT_EQ(response.body_b64, "");
}

// The answer as the page gets it, read back into its fields; its keys must stand in their order.
OpdsResponse read_answer(const std::string& text) {
    const auto json = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_THAT(keys,
                ::testing::ElementsAre("ok", "status", "content_type", "final_url", "body_b64", "error"));
    OpdsResponse response{.ok = json.at("ok").get<bool>(),
                          .status = json.at("status").get<int>(),
                          .content_type = json.at("content_type").get<std::string>(),
                          .final_url = json.at("final_url").get<std::string>(),
                          .body_b64 = json.at("body_b64").get<std::string>()};
    if (!json.at("error").is_null()) response.error = json.at("error").get<std::string>();
    return response;
}

// One call on a bridge of its own, waited for.
OpdsResponse opds_request(const OpdsRequest& request, const BridgeOptions& options = {}) {
    services::NetworkBridge bridge(options);
    std::promise<std::string> answer;
    bridge.request(request, [&answer](std::string text) { answer.set_value(std::move(text)); });
    return read_answer(answer.get_future().get());
}

std::string sending_failure(const std::string& url) { return "error sending request for url (" + url + ")"; }

TEST(OpdsResponse, JsonKeepsItsKeyOrderAndWritesNoErrorAsNull) {
    const OpdsResponse answer{.ok = true,
                              .status = 200,
                              .content_type = "text/plain",
                              .final_url = "http://example.com/",
                              .body_b64 = "aGk="};
    EXPECT_EQ(answer.json_text(),
              R"({"ok":true,"status":200,"content_type":"text/plain","final_url":"http://example.com/",)"
              R"("body_b64":"aGk=","error":null})");
    EXPECT_EQ(
        OpdsResponse::failure("builder error").json_text(),
        R"({"ok":false,"status":0,"content_type":"","final_url":"","body_b64":"","error":"builder error"})");
}

TEST_F(OpdsBridge, UrlAloneSendsAPlainGetWithOnlyTheClientsHeaders) {
    support::LoopbackHttpServer server(always(text_response(200, "hello")));
    const OpdsResponse response = opds_request({.url = server.url("/feed")});
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_EQ(response.final_url, server.url("/feed"));
    EXPECT_EQ(body_of(response), "hello");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const support::RecordedRequest& request = requests[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/feed");
    EXPECT_EQ(request.body, "");
    std::vector<std::string> names;
    for (const auto& field : request.headers) names.push_back(field.first);
    EXPECT_THAT(names, UnorderedElementsAre("Host", "user-agent", "accept", "accept-encoding"));
    EXPECT_EQ(request.header("user-agent"), "Lirva/0.1");
    EXPECT_EQ(request.header("accept"), "*/*");
    EXPECT_EQ(request.header("accept-encoding"), "gzip,br");
}

TEST_F(OpdsBridge, MethodTextGoesOnTheWireAsWritten) {
    support::LoopbackHttpServer server(always(text_response(200, "")));
    for (const std::string method : {"get", "PATCH", "M-SEARCH"}) {
        const OpdsResponse response = opds_request({.url = server.url("/"), .method = method});
        EXPECT_EQ(response.error, std::nullopt) << method;
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "get");
    EXPECT_EQ(requests[1].method, "PATCH");
    EXPECT_EQ(requests[2].method, "M-SEARCH");
}

TEST_F(OpdsBridge, HeadReadsNoBody) {
    support::LoopbackHttpServer server(always({.headers = {{"Content-Length", "5"}}}));
    const OpdsResponse response =
        opds_request({.url = server.url("/"), .method = "HEAD"}, {milliseconds(5000)});
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body_b64, "");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "HEAD");
}

TEST_F(OpdsBridge, MethodsThatAreNoTokenFailBeforeAnythingIsSent) {
    support::LoopbackHttpServer server(always(text_response(200, "")));
    for (const std::string method : {"", "GET ", " GET", "GE(T", "G\nET", "GET\xc3\xa9"}) {
        expect_failure(opds_request({.url = server.url("/"), .method = method}), "invalid HTTP method");
    }
    EXPECT_EQ(server.connections(), 0u);
}

TEST_F(OpdsBridge, ErrorStatusesAreAnswersWithTheirBody) {
    support::LoopbackHttpServer server(always(text_response(404, "missing")));
    const OpdsResponse response = opds_request({.url = server.url("/gone")});
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_EQ(response.final_url, server.url("/gone"));
    EXPECT_EQ(body_of(response), "missing");
}

// "/hop/N" redirects to "/hop/N+1" until N reaches the chain's length; the end answers 200.
support::Script redirect_chain(int length) {
    return [length](const support::RecordedRequest& request) {
        const int hop = std::stoi(request.target.substr(std::string("/hop/").size()));
        if (hop < length) return redirect(302, "/hop/" + std::to_string(hop + 1));
        return text_response(200, "end");
    };
}

TEST_F(OpdsBridge, TenRedirectsInARowAreFollowed) {
    support::LoopbackHttpServer server(redirect_chain(10));
    const OpdsResponse response = opds_request({.url = server.url("/hop/0")});
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(response.final_url, server.url("/hop/10"));
    EXPECT_EQ(body_of(response), "end");
    EXPECT_EQ(server.requests().size(), 11u);
}

TEST_F(OpdsBridge, TheEleventhRedirectFailsNamingTheUrlThatSentIt) {
    support::LoopbackHttpServer server(redirect_chain(11));
    const OpdsResponse response = opds_request({.url = server.url("/hop/0")});
    expect_failure(response, "error following redirect for url (" + server.url("/hop/10") + ")");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 11u);
    EXPECT_EQ(requests.back().target, "/hop/10");
}

struct MethodChange {
    int status;
    std::string method;
    std::string next_method;
    bool keeps_body;
};

void PrintTo(const MethodChange& c, std::ostream* os) { *os << c.status << " after " << c.method; }

class RedirectMethods : public OpdsBridge, public ::testing::WithParamInterface<MethodChange> {};

TEST_P(RedirectMethods, FollowTheStatusRules) {
    const MethodChange change = GetParam();
    support::LoopbackHttpServer server([&](const support::RecordedRequest& request) {
        return request.target == "/start" ? redirect(change.status, "/next") : text_response(200, "done");
    });
    const std::string json = R"({"position":42})";
    const OpdsResponse response = opds_request({.url = server.url("/start"),
                                                .method = change.method,
                                                .headers = {{{"Content-Type", "application/json"}}},
                                                .body_b64 = base64_encode(json)});
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_EQ(response.final_url, server.url("/next"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, json);
    EXPECT_EQ(requests[1].method, change.next_method);
    EXPECT_EQ(requests[1].body, change.keeps_body ? json : "");
    EXPECT_EQ(requests[1].count("content-type"), change.keeps_body ? 1u : 0u);
    EXPECT_EQ(requests[1].count("content-length"), change.keeps_body ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, RedirectMethods,
    ::testing::Values(MethodChange{303, "POST", "GET", false}, MethodChange{303, "PUT", "GET", false},
                      MethodChange{302, "POST", "GET", false}, MethodChange{301, "POST", "GET", false},
                      MethodChange{301, "PUT", "PUT", true}, MethodChange{307, "POST", "POST", true},
                      MethodChange{308, "PUT", "PUT", true}));

enum class Destination { SameHostOtherPath, OtherHostName, OtherPort };

struct CredentialCase {
    Destination destination;
    bool keeps_credentials;
};

void PrintTo(const CredentialCase& c, std::ostream* os) {
    *os << "destination " << static_cast<int>(c.destination);
}

class RedirectCredentials : public OpdsBridge, public ::testing::WithParamInterface<CredentialCase> {};

TEST_P(RedirectCredentials, StayBehindWhenHostOrPortChanges) {
    std::string location;
    support::LoopbackHttpServer first([&](const support::RecordedRequest& request) {
        return request.target == "/start" ? redirect(302, location) : text_response(200, "done");
    });
    support::LoopbackHttpServer second(always(text_response(200, "done")));
    switch (GetParam().destination) {
        case Destination::SameHostOtherPath:
            location = first.url("/next");
            break;
        case Destination::OtherHostName:
            location = "http://localhost:" + std::to_string(first.port()) + "/next";
            break;
        case Destination::OtherPort:
            location = second.url("/next");
            break;
    }
    const OpdsResponse response = opds_request(
        {.url = first.url("/start"),
         .headers = {{{"Authorization", "Bearer token"}, {"Cookie", "session=1"}, {"X-Catalog", "kept"}}}});
    EXPECT_EQ(response.error, std::nullopt);

    auto requests = first.requests();
    for (const auto& request : second.requests()) requests.push_back(request);
    ASSERT_EQ(requests.size(), 2u);
    const support::RecordedRequest& next = requests[1];
    EXPECT_EQ(next.target, "/next");
    const bool kept = GetParam().keeps_credentials;
    EXPECT_EQ(next.header("authorization"), kept ? std::optional<std::string>("Bearer token") : std::nullopt);
    EXPECT_EQ(next.header("cookie"), kept ? std::optional<std::string>("session=1") : std::nullopt);
    EXPECT_EQ(next.header("x-catalog"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Destinations, RedirectCredentials,
                         ::testing::Values(CredentialCase{Destination::SameHostOtherPath, true},
                                           CredentialCase{Destination::OtherHostName, false},
                                           CredentialCase{Destination::OtherPort, false}));

TEST_F(OpdsBridge, RedirectsThatLeadNowhereUsefulAreHandled) {
    support::LoopbackHttpServer server([](const support::RecordedRequest& request) {
        if (request.target == "/no-location") return text_response(302, "stay", {});
        if (request.target == "/bad-location") return redirect(301, "http://[broken");
        return redirect(302, "ftp://127.0.0.1:2121/book.epub");
    });
    // A redirect without a usable Location is the answer itself, body included.
    for (const auto& [path, status, body] :
         {std::tuple{"/no-location", 302, "stay"}, {"/bad-location", 301, "moved"}}) {
        const OpdsResponse response = opds_request({.url = server.url(path)});
        EXPECT_EQ(response.error, std::nullopt) << path;
        EXPECT_EQ(response.final_url, server.url(path));
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(body_of(response), body);
    }
    expect_failure(opds_request({.url = server.url("/ftp")}),
                   "builder error for url (ftp://127.0.0.1:2121/book.epub)");
}

TEST_F(OpdsBridge, SelfSignedCertificateIsRefusedUnlessInsecure) {
    const support::SslCtx tls = support::self_signed_server_context();
    support::LoopbackHttpServer server(always(text_response(200, "secret shelf")), tls.get());
    const std::string url = server.url("/shelf");

    expect_failure(opds_request({.url = url}), sending_failure(url));
    expect_failure(opds_request({.url = url, .insecure = false}), sending_failure(url));
    EXPECT_TRUE(server.requests().empty());

    const OpdsResponse accepted = opds_request({.url = url, .insecure = true});
    EXPECT_EQ(accepted.error, std::nullopt);
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.final_url, url);
    EXPECT_EQ(body_of(accepted), "secret shelf");
}

TEST_F(OpdsBridge, TlsOffersOnlyHttp11) {
    const support::SslCtx tls = support::self_signed_server_context();
    struct Offer {
        std::mutex mutex;
        std::string protocols;  // the client's ALPN list, length-prefixed entries
    } offer;
    SSL_CTX_set_alpn_select_cb(
        tls.get(),
        [](SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
           unsigned in_length, void* arg) {
            auto& seen = *static_cast<Offer*>(arg);
            const std::lock_guard lock(seen.mutex);
            seen.protocols.assign(reinterpret_cast<const char*>(in), in_length);
            return SSL_select_next_proto(const_cast<unsigned char**>(out), out_length, in, in_length, in,
                                         in_length) == OPENSSL_NPN_NEGOTIATED
                       ? SSL_TLSEXT_ERR_OK
                       : SSL_TLSEXT_ERR_NOACK;
        },
        &offer);
    support::LoopbackHttpServer server(always(text_response(200, "")), tls.get());
    EXPECT_EQ(opds_request({.url = server.url("/"), .insecure = true}).error, std::nullopt);
    const std::lock_guard lock(offer.mutex);
    EXPECT_EQ(offer.protocols, std::string("\x08http/1.1"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].version, "HTTP/1.1");
}

TEST_F(OpdsBridge, CookiesAreNeitherKeptNorSentBack) {
    support::LoopbackHttpServer server([](const support::RecordedRequest& request) {
        support::ScriptedResponse response =
            request.target == "/login" ? redirect(302, "/shelf") : text_response(200, "shelf");
        response.headers.emplace_back("Set-Cookie", "session=abc; Path=/");
        return response;
    });
    EXPECT_EQ(opds_request({.url = server.url("/login")}).error, std::nullopt);
    EXPECT_EQ(opds_request({.url = server.url("/shelf")}).error, std::nullopt);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) EXPECT_EQ(request.count("cookie"), 0u) << request.target;
}

const std::string kFeed = [] {
    std::string feed = "<feed xmlns=\"http://www.w3.org/2005/Atom\">";
    for (int i = 0; i < 200; ++i) feed += "<entry><title>Book " + std::to_string(i) + "</title></entry>";
    return feed + "</feed>";
}();

struct Coding {
    std::string content_encoding;
    std::function<std::string(std::string_view)> encode;
    bool decoded;
};

void PrintTo(const Coding& c, std::ostream* os) { *os << "Content-Encoding: " << c.content_encoding; }

class ContentCodings : public OpdsBridge, public ::testing::WithParamInterface<Coding> {};

TEST_P(ContentCodings, GzipAndBrAreDecodedOthersPassThrough) {
    const std::string sent = GetParam().encode(kFeed);
    support::LoopbackHttpServer server(always(text_response(
        200, sent,
        {{"Content-Type", "application/atom+xml"}, {"Content-Encoding", GetParam().content_encoding}})));
    const OpdsResponse response = opds_request({.url = server.url("/catalog")});
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_EQ(response.content_type, "application/atom+xml");
    EXPECT_EQ(body_of(response), GetParam().decoded ? kFeed : sent);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ContentCodings,
                         ::testing::Values(Coding{"gzip", support::gzip_compress, true},
                                           Coding{"br", support::brotli_compress, true},
                                           Coding{"GZIP", support::gzip_compress, true},
                                           Coding{"gzip",
                                                  [](std::string_view text) {
                                                      return support::gzip_compress(text.substr(0, 100)) +
                                                             support::gzip_compress(text.substr(100));
                                                  },
                                                  true},
                                           Coding{"deflate", support::zlib_deflate, false},
                                           Coding{"gzip, gzip",
                                                  [](std::string_view text) {
                                                      return support::gzip_compress(
                                                          support::gzip_compress(text));
                                                  },
                                                  false}));

TEST_F(OpdsBridge, CallersAcceptEncodingReplacesTheDefaultAndGzipIsStillDecoded) {
    support::LoopbackHttpServer server(
        always(text_response(200, support::gzip_compress(kFeed), {{"Content-Encoding", "gzip"}})));
    const OpdsResponse response =
        opds_request({.url = server.url("/"), .headers = {{{"Accept-Encoding", "identity"}}}});
    EXPECT_EQ(body_of(response), kFeed);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].count("accept-encoding"), 1u);
    EXPECT_EQ(server.requests()[0].header("accept-encoding"), "identity");
}

TEST_F(OpdsBridge, UndecodableGzipIsABodyFailure) {
    const std::string whole = support::gzip_compress(kFeed);
    for (const std::string& body : {std::string("not gzip at all"), whole.substr(0, whole.size() - 12)}) {
        support::LoopbackHttpServer server(always(text_response(200, body, {{"Content-Encoding", "gzip"}})));
        expect_failure(opds_request({.url = server.url("/")}), "error decoding response body");
    }
}

struct BadHeader {
    std::string name;
    std::string value;
};

void PrintTo(const BadHeader& h, std::ostream* os) {
    *os << ::testing::PrintToString(h.name + ": " + h.value);
}

class InvalidHeaders : public OpdsBridge, public ::testing::WithParamInterface<BadHeader> {};

TEST_P(InvalidHeaders, FailAsBuilderErrorsAndSendNothing) {
    support::LoopbackHttpServer server(always(text_response(200, "")));
    const OpdsResponse response = opds_request(
        {.url = server.url("/"), .headers = {{{"X-Fine", "yes"}, {GetParam().name, GetParam().value}}}});
    expect_failure(response, "builder error");
    EXPECT_EQ(server.connections(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Entries, InvalidHeaders,
                         ::testing::Values(BadHeader{"X-Note", "line\nfeed"},
                                           BadHeader{"X-Note", "carriage\rreturn"},
                                           BadHeader{"X-Note", std::string("nul\0byte", 8)},
                                           BadHeader{"X-Note", "delete\x7f"}, BadHeader{"Bad Name", "v"},
                                           BadHeader{"", "v"}, BadHeader{"X-Note:", "v"},
                                           BadHeader{"X-\xc3\xa9", "v"}));

TEST_F(OpdsBridge, CallersHeadersAreSentInLowerCaseAndAppended) {
    support::LoopbackHttpServer server(always(text_response(200, "")));
    const OpdsResponse response = opds_request({.url = server.url("/"),
                                                .headers = {{{"X-Custom", "caf\xc3\xa9\tvalue"},
                                                             {"X-Dup", "one"},
                                                             {"x-dup", "two"},
                                                             {"User-Agent", "Reader/2"},
                                                             {"X-Empty", ""}}}});
    EXPECT_EQ(response.error, std::nullopt);
    ASSERT_EQ(server.requests().size(), 1u);
    const support::RecordedRequest request = server.requests()[0];
    for (const auto& field : request.headers) {
        if (field.first == "Host") continue;  // libcurl's own
        EXPECT_TRUE(std::none_of(field.first.begin(), field.first.end(), ::isupper)) << field.first;
    }
    EXPECT_EQ(request.header("x-custom"), "caf\xc3\xa9\tvalue");
    EXPECT_EQ(request.count("x-dup"), 2u);
    EXPECT_EQ(request.count("user-agent"), 1u);
    EXPECT_EQ(request.header("user-agent"), "Reader/2");
    EXPECT_EQ(request.header("x-empty"), "");
}

struct ContentTypeCase {
    std::optional<std::string> sent;
    std::string answered;
};

void PrintTo(const ContentTypeCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.sent); }

class ContentTypes : public OpdsBridge, public ::testing::WithParamInterface<ContentTypeCase> {};

TEST_P(ContentTypes, KeepOnlyPrintableValues) {
    support::RawHeaders headers;
    if (GetParam().sent) headers.emplace_back("Content-Type", *GetParam().sent);
    support::LoopbackHttpServer server(always(text_response(200, "body", headers)));
    const OpdsResponse response = opds_request({.url = server.url("/")});
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_EQ(response.content_type, GetParam().answered);
    EXPECT_EQ(body_of(response), "body");
}

INSTANTIATE_TEST_SUITE_P(
    Values, ContentTypes,
    ::testing::Values(ContentTypeCase{"text/plain; charset=caf\xe9", ""},
                      ContentTypeCase{"text/html;\tcharset=utf-8", "text/html;\tcharset=utf-8"},
                      ContentTypeCase{"application/atom+xml;profile=opds-catalog;kind=navigation",
                                      "application/atom+xml;profile=opds-catalog;kind=navigation"},
                      ContentTypeCase{std::nullopt, ""}));

struct Unfetchable {
    std::string url;
    std::string error;
};

void PrintTo(const Unfetchable& u, std::ostream* os) { *os << ::testing::PrintToString(u.url); }

class UnfetchableUrls : public OpdsBridge, public ::testing::WithParamInterface<Unfetchable> {};

TEST_P(UnfetchableUrls, FailAsBuilderErrors) {
    expect_failure(opds_request({.url = GetParam().url}), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UnfetchableUrls,
    ::testing::Values(
        Unfetchable{"ftp://127.0.0.1:2121/books", "builder error for url (ftp://127.0.0.1:2121/books)"},
        Unfetchable{"FTP://Example.COM:21/a b", "builder error for url (ftp://example.com/a%20b)"},
        Unfetchable{"mailto:reader@example.com", "builder error for url (mailto:reader@example.com)"},
        Unfetchable{"file:///home/reader/book.epub", "builder error for url (file:///home/reader/book.epub)"},
        Unfetchable{"not a url", "builder error"}, Unfetchable{"", "builder error"},
        Unfetchable{"http://", "builder error"}, Unfetchable{"/relative/feed.xml", "builder error"},
        Unfetchable{"http://exa mple.com/", "builder error"}));

struct Precedence {
    OpdsRequest request;
    std::string error;
};

void PrintTo(const Precedence& p, std::ostream* os) { *os << "expecting " << p.error; }

class FailurePrecedence : public OpdsBridge, public ::testing::WithParamInterface<Precedence> {};

TEST_P(FailurePrecedence, FollowsTheOrderOfTheSteps) {
    expect_failure(opds_request(GetParam().request), GetParam().error);
}

const std::map<std::string, std::string> kLineFeedHeader = {{"X-Note", "a\nb"}};

INSTANTIATE_TEST_SUITE_P(
    Faults, FailurePrecedence,
    ::testing::Values(Precedence{{.url = "not a url", .body_b64 = "aGVsbG8"}, "Invalid padding"},
                      Precedence{{.url = "not a url", .method = "GET "}, "invalid HTTP method"},
                      Precedence{{.url = "http://127.0.0.1:9/", .method = "", .body_b64 = "!"},
                                 "invalid HTTP method"},
                      Precedence{{.url = "http://127.0.0.1:9/", .headers = kLineFeedHeader, .body_b64 = "Zg"},
                                 "Invalid padding"},
                      Precedence{{.url = "ftp://127.0.0.1:9/", .headers = kLineFeedHeader}, "builder error"},
                      Precedence{{.url = "mailto:x@example.com", .headers = kLineFeedHeader},
                                 "builder error for url (mailto:x@example.com)"}));

TEST_F(OpdsBridge, CredentialsInTheUrlBecomeBasicAuthorisation) {
    support::LoopbackHttpServer server(always(text_response(200, "")));
    const std::string url = "http://reader:s%40cret@127.0.0.1:" + std::to_string(server.port()) + "/feed";
    const OpdsResponse response = opds_request({.url = url});
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_EQ(response.final_url, server.url("/feed"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("authorization"), "Basic " + base64_encode("reader:s@cret"));
}

TEST_F(OpdsBridge, FinalUrlIsTheNormalisedUrlOfTheLastResponse) {
    support::LoopbackHttpServer server([](const support::RecordedRequest& request) {
        return request.target == "/a/c%20d?q%20r" ? redirect(302, "../x y") : text_response(200, "");
    });
    const std::string url = "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/a/./b/../c d?q r#part";
    const OpdsResponse response = opds_request({.url = url});
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_EQ(response.final_url, server.url("/x%20y"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/a/c%20d?q%20r");
    EXPECT_EQ(requests[1].target, "/x%20y");

    const OpdsResponse direct = opds_request({.url = server.url("/feed#section")});
    EXPECT_EQ(direct.final_url, server.url("/feed#section"));
    EXPECT_EQ(server.requests().back().target, "/feed");
}

struct BodyCase {
    std::string body;
};

void PrintTo(const BodyCase& b, std::ostream* os) { *os << b.body.size() << " bytes"; }

class RequestBodies : public OpdsBridge, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(RequestBodies, AreSentDecodedWithoutAddedHeaders) {
    support::LoopbackHttpServer server(always(text_response(200, "")));
    const OpdsResponse response = opds_request(
        {.url = server.url("/position"), .method = "POST", .body_b64 = base64_encode(GetParam().body)});
    EXPECT_EQ(response.error, std::nullopt);
    ASSERT_EQ(server.requests().size(), 1u);
    const support::RecordedRequest request = server.requests()[0];
    EXPECT_EQ(request.body, GetParam().body);
    EXPECT_EQ(request.header("content-length"), std::to_string(GetParam().body.size()));
    EXPECT_EQ(request.count("content-type"), 0u);
    EXPECT_EQ(request.count("expect"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RequestBodies,
                         ::testing::Values(BodyCase{""}, BodyCase{"hello"},
                                           BodyCase{std::string(2 * 1024 * 1024 + 7, 'b')}));

TEST_F(OpdsBridge, UndecodableBodyFailsWithTheDecodersTextAndSendsNothing) {
    support::LoopbackHttpServer server(always(text_response(200, "")));
    expect_failure(opds_request({.url = server.url("/"), .method = "POST", .body_b64 = "aGVsbG8"}),
                   "Invalid padding");
    expect_failure(opds_request({.url = server.url("/"), .method = "POST", .body_b64 = "aGVs\nbG8="}),
                   "Invalid symbol 10, offset 4.");
    EXPECT_EQ(server.connections(), 0u);
}

// The deadline is shortened here; what is checked is which failure comes out, not when.
TEST_F(OpdsBridge, AServerThatNeverAnswersIsASendingFailureNamingTheRequestUnderWay) {
    support::LoopbackHttpServer server([](const support::RecordedRequest& request) {
        if (request.target == "/start") return redirect(302, "/silent");
        return support::ScriptedResponse{.stall = support::Stall::BeforeHead};
    });
    const BridgeOptions short_deadline{milliseconds(500)};
    expect_failure(opds_request({.url = server.url("/silent")}, short_deadline),
                   sending_failure(server.url("/silent")));
    expect_failure(opds_request({.url = server.url("/start")}, short_deadline),
                   sending_failure(server.url("/silent")));
}

TEST_F(OpdsBridge, ABodyThatStopsArrivingIsADecodingFailure) {
    support::LoopbackHttpServer server(always({.body = "partial", .stall = support::Stall::InBody}));
    expect_failure(opds_request({.url = server.url("/book.epub")}, {milliseconds(500)}),
                   "error decoding response body");
}

TEST_F(OpdsBridge, ARefusedConnectionIsASendingFailure) {
    std::string url;
    {
        support::LoopbackHttpServer gone(always(text_response(200, "")));
        url = gone.url("/feed");
    }
    expect_failure(opds_request({.url = url}), sending_failure(url));
}

TEST_F(OpdsBridge, CallsRunSideBySideWithoutSharingAnything) {
    support::LoopbackHttpServer server(
        [](const support::RecordedRequest& request) { return text_response(200, request.target); });
    std::vector<OpdsResponse> responses(8);
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < responses.size(); ++i) {
        callers.emplace_back(
            [&, i] { responses[i] = opds_request({.url = server.url("/n/" + std::to_string(i))}); });
    }
    for (std::thread& caller : callers) caller.join();
    for (std::size_t i = 0; i < responses.size(); ++i)
        EXPECT_EQ(body_of(responses[i]), "/n/" + std::to_string(i));
    EXPECT_EQ(server.connections(), responses.size());
}

class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lirva-net-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

class NetworkBridgeProxy : public OpdsBridge {
  protected:
    void SetUp() override {
        const auto program = support::TinyproxyProcess::program();
        if (!program)
            GTEST_SKIP() << "tinyproxy is not installed (Debian package tinyproxy); proxy tests skipped";
        proxy_ = std::make_unique<support::TinyproxyProcess>(*program, folder_.path());
    }

    // tinyproxy marks what it forwards with a Via header.
    static bool came_through_proxy(const support::LoopbackHttpServer& server) {
        const auto requests = server.requests();
        return requests.size() == 1 &&
               requests[0].header("via").value_or("").find("tinyproxy") != std::string::npos;
    }

    TemporaryFolder folder_;
    std::unique_ptr<support::TinyproxyProcess> proxy_;
};

TEST_F(NetworkBridgeProxy, EachProxyVariableIsReadInEitherCase) {
    for (const char* variable : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
        support::LoopbackHttpServer server(always(text_response(200, "via proxy")));
        ::setenv(variable, proxy_->url().c_str(), 1);
        const OpdsResponse response = opds_request({.url = server.url("/feed")});
        ::unsetenv(variable);
        EXPECT_EQ(response.error, std::nullopt) << variable;
        EXPECT_EQ(body_of(response), "via proxy") << variable;
        EXPECT_TRUE(came_through_proxy(server)) << variable;
        EXPECT_EQ(server.requests().at(0).header("user-agent"), "Lirva/0.1") << variable;
    }
}

TEST_F(NetworkBridgeProxy, NoProxyAndOtherSchemesVariablesGoDirect) {
    const std::pair<const char*, const char*> settings[][2] = {
        {{"HTTP_PROXY", "proxy"}, {"NO_PROXY", "127.0.0.1"}},
        {{"http_proxy", "proxy"}, {"no_proxy", "localhost,127.0.0.1"}},
        {{"HTTPS_PROXY", "proxy"}, {"UNRELATED", "x"}},
    };
    for (const auto& pair : settings) {
        support::LoopbackHttpServer server(always(text_response(200, "direct")));
        for (const auto& [name, value] : pair) {
            ::setenv(name, std::string(value) == "proxy" ? proxy_->url().c_str() : value, 1);
        }
        const OpdsResponse response = opds_request({.url = server.url("/feed")});
        for (const auto& [name, value] : pair) ::unsetenv(name);
        EXPECT_EQ(body_of(response), "direct") << pair[0].first;
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_FALSE(came_through_proxy(server)) << pair[0].first;
    }
}

TEST_F(NetworkBridgeProxy, HttpsGoesThroughATunnel) {
    const support::SslCtx tls = support::self_signed_server_context();
    support::LoopbackHttpServer server(always(text_response(200, "tunnelled")), tls.get());
    ::setenv("HTTPS_PROXY", proxy_->url().c_str(), 1);
    const OpdsResponse response = opds_request({.url = server.url("/feed"), .insecure = true});
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_EQ(body_of(response), "tunnelled");
    EXPECT_NE(proxy_->log().find("CONNECT 127.0.0.1:" + std::to_string(server.port())), std::string::npos)
        << proxy_->log();
}

TEST_F(NetworkBridgeProxy, AProxyThatCannotBeReachedIsASendingFailure) {
    std::string dead_proxy;
    {
        support::LoopbackHttpServer gone(always(text_response(200, "")));
        dead_proxy = gone.url("");
    }
    support::LoopbackHttpServer server(always(text_response(200, "")));
    ::setenv("ALL_PROXY", dead_proxy.c_str(), 1);
    expect_failure(opds_request({.url = server.url("/feed")}), sending_failure(server.url("/feed")));
    EXPECT_EQ(server.connections(), 0u);
}

}  // namespace
}  // namespace lirva::services
