#pragma once
// Native message, question and file boxes for the page, and a folder chooser for native code.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gantry/app.h"

namespace gantry::modules {

// The module "dialog". Its script replaces the page's window.alert and window.confirm.
std::unique_ptr<Plugin> dialog();

// Shows a folder chooser with every option at its default. Callable from any thread; `done` is called
// exactly once, with the chosen folder or with nothing when the chooser is cancelled or goes away.
void pick_folder(App& app, std::function<void(std::optional<std::string>)> done);

}  // namespace gantry::modules
