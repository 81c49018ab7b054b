/*
 * Connects the updater to the application. initialize reads the `updater` plugin settings and
 * remembers the app, and updater() builds a fresh Updater from them on each call. updater() fails
 * as not registered until initialize has succeeded.
 */
#include "gantry/modules/updater.h"
#include "gantry/process.h"

namespace gantry::modules {
namespace {

#ifdef GANTRY_BUNDLE_TYPE
constexpr const char* kBundleType = GANTRY_BUNDLE_TYPE;
#else
// Without a configured bundle type, platform_keys offers only the key with no bundle suffix.
constexpr const char* kBundleType = "";
#endif

std::vector<std::string> own_arguments() {
    auto args = process_args();
    // Drops the first element, which is conventionally the program's path, and leaves the
    // arguments the program was given.
    if (!args.empty()) args.erase(args.begin());
    return args;
}

}  // namespace

base::Result<void> UpdaterModule::initialize(App& app) {
    const auto& all = app.context().plugins;
    const auto entry = all.find("updater");
    if (entry == all.end()) return base::fail("the update module has no settings");
    auto settings = updater::UpdaterSettings::read(*entry);
    if (!settings) return tl::unexpected(settings.error());
    app_ = &app;
    settings_ = std::move(*settings);
    return {};
}

base::Result<updater::Updater> UpdaterModule::updater() const {
    if (!app_ || !settings_) return base::fail("the update module is not registered");
    App* app = app_;
    updater::ProgramInfo program{app->context().version, own_arguments(), kBundleType,
                                 app->runtime().stopping()};
    // The end callback queues exit(0) on the main thread. download_and_install calls it only after
    // the installer has started.
    return updater::Updater::build(*settings_, std::move(program), seams_,
                                   [app] { app->run_on_main([app] { app->exit(0); }); });
}

std::unique_ptr<UpdaterModule> updater(updater::TestSeams seams) {
    return std::make_unique<UpdaterModule>(std::move(seams));
}

}  // namespace gantry::modules
