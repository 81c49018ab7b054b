#include "lib/updates.h"

#include <cstdlib>

#include "gantry/modules/updater.h"

namespace lirva {
namespace {

// Automation builds let a test trust its own certificate authority and stand in for the privilege
// helper that installs the package; release builds pass nothing.
gantry::updater::TestSeams test_seams() {
    gantry::updater::TestSeams seams;
#ifdef LIRVA_AUTOMATION
    if (const char* anchors = std::getenv("LIRVA_TEST_TRUST_ANCHORS")) seams.trust_anchors = anchors;
    if (const char* helper = std::getenv("LIRVA_TEST_PRIVILEGED_INSTALLER"))
        seams.privileged_installer = helper;
#endif
    return seams;
}

}  // namespace

base::Result<void> register_update_module(gantry::App& app) {
    return app.add_plugin(gantry::modules::updater(test_seams()));
}

base::Result<gantry::updater::Updater> app_updater(gantry::App& app) {
    auto* module = app.plugin<gantry::modules::UpdaterModule>("updater");
    if (!module) return base::fail("the update module is not registered");
    return module->updater();
}

}  // namespace lirva
