#pragma once
// At most one process per application identifier: a later start hands its working folder and
// arguments to the running process and ends with exit status 0.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gantry/app.h"

namespace gantry::modules {

// Called on the main thread of the running process with the later process's arguments (program path
// first, each argument's bytes as given) and its working folder.
using SecondInstanceCallback = std::function<void(App&, std::vector<std::string> args, std::string cwd)>;

// The module "single-instance". Its initialize() does the hand-over in a later process and never returns
// there; in the first process it listens for later ones.
std::unique_ptr<Plugin> single_instance(SecondInstanceCallback callback);

}  // namespace gantry::modules
