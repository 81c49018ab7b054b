#include "lib/second_launch.h"

#include "lib/setup.h"

namespace lirva {

// The second process's working folder is not used: relative paths resolve against our own.
void on_second_instance(gantry::App& app, std::vector<std::string> args, std::string) {
    hand_over_arguments(args);
    gantry::Window* window = app.window("main");
    if (!window) return;
    (void)window->unminimize();
    (void)window->set_focus();
    window->eval(kTakeOpenedScript);
}

}  // namespace lirva
