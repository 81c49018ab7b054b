/*
 * Checks that the updater plugin reads its settings from the app's plugin JSON when it is
 * registered. It also checks that a registration that fails leaves no plugin behind. Each case
 * builds a FakeApp at version 2.12.1151 and adds updater(). On success the test asks the module to
 * build an updater.
 */
#include <gtest/gtest.h>

#include "fake_app.h"
#include "gantry/modules/updater.h"

namespace gantry::modules {
namespace {

// The app goes into holder before add_plugin runs, so app_out can be used even after a failed
// registration.
base::Result<void> register_with(const nlohmann::ordered_json& plugins, test_support::FakeApp*& app_out,
                                 std::unique_ptr<test_support::FakeApp>& holder) {
    Context context;
    context.version = *Version::parse("2.12.1151");
    context.plugins = plugins;
    holder = std::make_unique<test_support::FakeApp>(std::move(context));
    app_out = holder.get();
    return holder->add_plugin(updater());
}

TEST(UpdateModule, RegistrationReadsTheDefinitionsSettingsOrFails) {
    const struct {
        const char* plugins;
        const char* failure;  // nullptr: registers
    } cases[] = {
        {R"({"updater":{"endpoints":["https://h/latest.json"],"pubkey":"K","windows":{"installMode":"passive"}}})",
         nullptr},
        {R"({"updater":{"endpoints":["http://h/latest.json"],"pubkey":"K"}})",
         "The configured updater endpoint must use a secure protocol like `https`."},
        {R"({"updater":{"endpoints":["https://h/latest.json"]}})", "missing field `pubkey`"},
        {R"({})", "the update module has no settings"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<test_support::FakeApp> holder;
        test_support::FakeApp* app = nullptr;
        const auto registered = register_with(nlohmann::ordered_json::parse(c.plugins), app, holder);
        if (!c.failure) {
            ASSERT_TRUE(registered) << registered.error().message;
            auto* module = app->plugin<UpdaterModule>("updater");
            ASSERT_NE(module, nullptr);
            const auto built = module->updater();
            ASSERT_TRUE(built) << built.error().message;
            // The single expected key ties this case to an x86_64 Linux run.
            EXPECT_EQ(built->platform_keys(), std::vector<std::string>{"linux-x86_64"});
            continue;
        }
        ASSERT_FALSE(registered) << c.plugins;
        EXPECT_EQ(registered.error().message, c.failure);
        EXPECT_EQ(app->find_plugin("updater"), nullptr);
    }
}

// An empty list passes registration, since settings reading allows it; the refusal comes only when
// an updater is built.
TEST(UpdateModule, AnEmptyEndpointListFailsEachUpdaterBuilt) {
    std::unique_ptr<test_support::FakeApp> holder;
    test_support::FakeApp* app = nullptr;
    ASSERT_TRUE(register_with(nlohmann::ordered_json::parse(R"({"updater":{"endpoints":[],"pubkey":"K"}})"),
                              app, holder));
    EXPECT_EQ(app->plugin<UpdaterModule>("updater")->updater().error().message,
              "Updater does not have any endpoints set.");
}

}  // namespace
}  // namespace gantry::modules
