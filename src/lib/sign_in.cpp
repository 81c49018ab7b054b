/*
 * Keeps one process-wide sign-in responder, started at most once while AUTH_RUNNING is claimed,
 * and carries its reports back into a window on the main thread.
 */
#include "lib/sign_in.h"

#include <system_error>

#include "base/panic.h"
#include "lib/state.h"
#include "lib/window_script.h"
#include "services/sign_in/auth_responder.h"

namespace lirva {
namespace {

// A function-local static, built on first use by either start_sign_in_once or stop_sign_in.
services::AuthResponder& responder() {
    static services::AuthResponder instance;
    return instance;
}

// The window is looked up when the report arrives, so a window closed meanwhile is simply skipped.
services::AuthReport report_into(gantry::App& app, const std::string& label) {
    return {
        [&app, label] {
            // The focus request runs on the main thread. It holds app by reference, so the
            // responder is stopped in shutdown before the App is destroyed.
            app.post_main([&app, label] {
                if (auto* window = app.window(label)) (void)window->set_focus();
            });
        },
        [&app, label](std::string script) { eval_in_window(app, label, std::move(script)); },
    };
}

}  // namespace

void start_sign_in_once(gantry::App& app, std::string window_label, std::uint16_t port) {
    bool idle = false;
    // Only the caller that turns the flag from false to true starts the responder; the flag itself
    // is handed on to start.
    if (!AUTH_RUNNING.compare_exchange_strong(idle, true)) return;
    try {
        responder().start(port, report_into(app, window_label), AUTH_RUNNING);
    } catch (const std::system_error& e) {
        base::panic(std::string("failed to spawn thread: ") + e.what());
    }
}

void stop_sign_in() { responder().stop(); }

}  // namespace lirva
