/*
 * Queues the script onto the main thread, where the window is found by its label.
 */
#include "lib/window_script.h"

namespace lirva {

void eval_in_window(gantry::App& app, std::string label, std::string script) {
    app.post_main([&app, label = std::move(label), script = std::move(script)]() mutable {
        if (gantry::Window* window = app.window(label)) window->eval(std::move(script));
    });
}

}  // namespace lirva
