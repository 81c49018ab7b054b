/*
 * Checks UpdaterSettings::read on the updater's JSON settings: both spellings of each key,
 * defaults for what is left out, and the exact message for each kind of refusal. It also checks
 * that fill_endpoint replaces placeholders in endpoint URLs.
 */
#include "gantry/updater/settings.h"

#include <gtest/gtest.h>

#include "endpoint.h"

namespace gantry::updater {
namespace {

using Json = nlohmann::ordered_json;

TEST(UpdaterSettings, ReadsTheDefinitionsKeysAndTheirHyphenatedForms) {
    // The two documents differ only in the spelling of keys, camelCase against hyphenated, and
    // must give the same settings.
    const auto camel =
        UpdaterSettings::read(Json::parse(R"({"endpoints":["https://h/latest.json"],"pubkey":"K",
        "windows":{"installMode":"quiet","installerArgs":["/D=x"]},"dangerousAcceptInvalidCerts":true})"));
    const auto hyphen =
        UpdaterSettings::read(Json::parse(R"({"endpoints":["https://h/latest.json"],"pubkey":"K",
        "windows":{"install-mode":"quiet","installer-args":["/D=x"]},"dangerous-accept-invalid-certs":true})"));
    for (const auto* s : {&camel, &hyphen}) {
        ASSERT_TRUE(*s) << s->error().message;
        EXPECT_EQ((*s)->endpoints, std::vector<std::string>{"https://h/latest.json"});
        EXPECT_EQ((*s)->pubkey, "K");
        EXPECT_EQ((*s)->windows.install_mode, InstallMode::Quiet);
        EXPECT_EQ((*s)->windows.installer_args, std::vector<std::string>{"/D=x"});
        EXPECT_TRUE((*s)->dangerous_accept_invalid_certs);
        // Flags that are not given read as false.
        EXPECT_FALSE((*s)->dangerous_accept_invalid_hostnames);
        EXPECT_FALSE((*s)->dangerous_insecure_transport_protocol);
    }
    // Leaving out endpoints is not an error: it gives an empty list, which the update module only
    // refuses later.
    const auto plain =
        UpdaterSettings::read(Json::parse(R"({"pubkey":"K","windows":{"installMode":"passive"}})"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->windows.install_mode, InstallMode::Passive);
    EXPECT_TRUE(plain->endpoints.empty());
}

TEST(UpdaterSettings, RefusesWhatItCannotRead) {
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {R"({"endpoints":["http://h/latest.json"],"pubkey":"K"})",
         "The configured updater endpoint must use a secure protocol like `https`."},
        {R"({"endpoints":["https://a/x","ftp://h/latest.json"],"pubkey":"K"})",
         "The configured updater endpoint must use a secure protocol like `https`."},
        {R"({"endpoints":["https://h/latest.json"]})", "missing field `pubkey`"},
        {R"({"endpoints":"https://h","pubkey":"K"})",
         "invalid type for `endpoints`, expected a sequence of strings"},
        {R"({"pubkey":"K","windows":{"installMode":"loud"}})",
         "unknown variant for `installMode`, expected one of `basicUi`, `quiet`, `passive`"},
        {R"([])", "the update module's settings are not an object"},
    };
    for (const auto& c : cases) {
        const auto read = UpdaterSettings::read(Json::parse(c.json));
        ASSERT_FALSE(read) << c.json;
        EXPECT_EQ(read.error().message, c.text);
    }
    // dangerousInsecureTransportProtocol lifts the https rule, so the same http endpoint is then
    // read.
    EXPECT_TRUE(UpdaterSettings::read(Json::parse(
        R"({"endpoints":["http://h/x"],"pubkey":"K","dangerousInsecureTransportProtocol":true})")));
}

TEST(UpdaterEndpoint, FillsPlaceholdersAndTheirPercentEncodedForms) {
    const EndpointValues values{"2.12.1151", "linux", "x86_64", "deb"};
    EXPECT_EQ(fill_endpoint("https://h/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}", values),
              "https://h/linux/x86_64/2.12.1151?b=deb");
    // Braces written as %7B/%7D are filled as well, in upper or lower case.
    EXPECT_EQ(fill_endpoint("https://h/%7B%7Btarget%7D%7D-%7b%7barch%7d%7d", values),
              "https://h/linux-x86_64");
    // A URL without placeholders comes back unchanged.
    EXPECT_EQ(fill_endpoint("https://download.example/latest.json", values),
              "https://download.example/latest.json");
}

}  // namespace
}  // namespace gantry::updater
