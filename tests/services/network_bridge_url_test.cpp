#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "services/network_bridge/url.h"

namespace lirva::services::bridge {
namespace {

struct Written {
    std::string input;
    std::string text;
    bool fetchable;
};

void PrintTo(const Written& w, std::ostream* os) { *os << ::testing::PrintToString(w.input); }

class UrlTexts : public ::testing::TestWithParam<Written> {};

TEST_P(UrlTexts, AreWrittenInTheNormalisedForm) {
    const auto url = parse_web_url(GetParam().input);
    ASSERT_TRUE(url) << GetParam().input;
    EXPECT_EQ(url->text(), GetParam().text);
    EXPECT_EQ(url->fetchable(), GetParam().fetchable);
}

INSTANTIATE_TEST_SUITE_P(
    Absolute, UrlTexts,
    ::testing::Values(Written{"HTTP://EXAMPLE.com:80", "http://example.com/", true},
                      Written{"https://Example.COM:443/a/./b/../c", "https://example.com/a/c", true},
                      Written{"http://example.com:8080/p a/\xc3\xa9?q r'#f g`",
                              "http://example.com:8080/p%20a/%C3%A9?q%20r%27#f%20g%60", true},
                      Written{"  http://example.com/\t x \n", "http://example.com/%20x", true},
                      Written{"http:example.com/x", "http://example.com/x", true},
                      Written{"http:\\\\example.com\\a\\b?c\\d", "http://example.com/a/b?c\\d", true},
                      Written{"http://ex%41mple.com/", "http://example.com/", true},
                      Written{"http://127.1/", "http://127.0.0.1/", true},
                      Written{"http://[0:0::1]:80/", "http://[::1]/", true},
                      Written{"http://[::FFFF:1.2.3.4]/", "http://[::ffff:102:304]/", true},
                      Written{"http://B\xc3\xbc"
                              "cher.DE/",
                              "http://xn--bcher-kva.de/", true},
                      Written{"http://a/p?#", "http://a/p?#", true},
                      Written{"http://u:p%40w@Host/", "http://host/", true},
                      Written{"FTP://h:21/f", "ftp://h/f", false},
                      Written{"mailto:Reader@Example.com", "mailto:Reader@Example.com", false},
                      Written{"urn:isbn:0451450523", "urn:isbn:0451450523", false},
                      Written{"foo:///p", "foo:///p", false}, Written{"file:///C:/x", "file:///C:/x", false},
                      Written{"http://h/a/%2e/b/%2E%2e/c", "http://h/a/c", true},
                      Written{"http://h/a/.%2E/b/%2e./c/%2e", "http://h/c/", true},
                      Written{"http://h/a/%2ex/x%2e", "http://h/a/%2ex/x%2e", true},
                      Written{"http://h/a?x=/%2e/", "http://h/a?x=/%2e/", true},
                      Written{"http://0x7f.0.0.1./", "http://127.0.0.1/", true},
                      Written{"http://1.2.3.4./", "http://1.2.3.4/", true},
                      Written{"http://192.168.257/", "http://192.168.1.1/", true},
                      Written{"http://1.2.3.4.example/", "http://1.2.3.4.example/", true}));

TEST(WebUrl, CredentialsAreTakenOutDecoded) {
    const auto url = parse_web_url("https://reader:p%40ss@example.com/feed");
    ASSERT_TRUE(url && url->credentials);
    EXPECT_EQ(url->credentials->username, "reader");
    EXPECT_EQ(url->credentials->password, "p@ss");
    EXPECT_EQ(url->text(), "https://example.com/feed");
    EXPECT_FALSE(parse_web_url("https://@example.com/")->credentials);
}

class NotUrls : public ::testing::TestWithParam<std::string> {};

TEST_P(NotUrls, AreRefused) { EXPECT_FALSE(parse_web_url(GetParam())) << GetParam(); }

INSTANTIATE_TEST_SUITE_P(Texts, NotUrls,
                         ::testing::Values("not a url", "", "http://", "http:///", "http://exa mple.com/",
                                           "http://a:99999/", "//a/b", "1http://a/", "http://[::1/",
                                           "http://1.2.3.4.5/", "http://1.2.3.256/", "http://example.09/",
                                           "http://0x100000000/", std::string("http://a/\0b", 11)));

struct Resolved {
    std::string reference;
    std::optional<std::string> text;
};

void PrintTo(const Resolved& r, std::ostream* os) { *os << ::testing::PrintToString(r.reference); }

class References : public ::testing::TestWithParam<Resolved> {};

TEST_P(References, ResolveAgainstTheUrlThatAnswered) {
    const auto base = parse_web_url("http://a.example/b/c?q#f");
    ASSERT_TRUE(base);
    const auto resolved = resolve_reference(*base, GetParam().reference);
    ASSERT_EQ(resolved.has_value(), GetParam().text.has_value()) << GetParam().reference;
    if (resolved) {
        EXPECT_EQ(resolved->text(), *GetParam().text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locations, References,
    ::testing::Values(Resolved{"d", "http://a.example/b/d"}, Resolved{"/x y", "http://a.example/x%20y"},
                      Resolved{"?z", "http://a.example/b/c?z"}, Resolved{"#g", "http://a.example/b/c?q#g"},
                      Resolved{"", "http://a.example/b/c?q"},
                      Resolved{"//Other:8080/p", "http://other:8080/p"},
                      Resolved{"../../../e", "http://a.example/e"},
                      Resolved{"HTTPS://B.example:443/", "https://b.example/"},
                      Resolved{"\\\\other\\p", "http://other/p"}, Resolved{"http://[bad", std::nullopt},
                      Resolved{"%2e%2E/%2e/x", "http://a.example/x"}, Resolved{"//h/%2e%2e/y", "http://h/y"},
                      Resolved{"http://1.2.3.4.5/", std::nullopt}));

}  // namespace
}  // namespace lirva::services::bridge
