#pragma once
// The update module "updater": reads its settings from the definition's module settings when it is
// registered and builds an updater for each check or install. Its own page commands are not offered;
// a program reaches updates through commands of its own.
#include <memory>

#include "gantry/app.h"
#include "gantry/updater/updater.h"

namespace gantry::modules {

class UpdaterModule final : public Plugin {
  public:
    explicit UpdaterModule(updater::TestSeams seams) : seams_(std::move(seams)) {}

    std::string_view name() const override { return "updater"; }
    // Fails when the settings under "updater" are missing or cannot be read.
    base::Result<void> initialize(App& app) override;
    // An updater for the running program, which ends the program through the application's own exit
    // once it has handed over to an installer.
    base::Result<updater::Updater> updater() const;

  private:
    App* app_ = nullptr;
    std::optional<updater::UpdaterSettings> settings_;
    updater::TestSeams seams_;
};

std::unique_ptr<UpdaterModule> updater(updater::TestSeams seams = {});

}  // namespace gantry::modules
