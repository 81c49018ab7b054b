/*
 * Starts the shell: the panic hook comes first, the framework modules and hooks are chained onto a
 * builder, and the application definition is built on a separate thread with a large stack before
 * being handed to that builder. The definition thread reports failure in two ways, through a
 * caught panic or an empty context, and either one ends the process. Once the event loop returns,
 * teardown runs in a fixed order: the runtime, then the shell's services, then the application
 * itself.
 */
#include "lib/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/panic.h"
#include "definition/app_definition.h"
#include "definition/embedded_assets.h"
#include "gantry/app.h"
#include "gantry/modules/dialog.h"
#include "gantry/modules/single_instance.h"
#include "gantry/modules/window_state.h"
#include "lib/commands/dispatch.h"
#include "lib/crash_note.h"
#include "lib/fault_switch.h"
#include "lib/second_launch.h"
#include "lib/setup.h"
#include "lib/shutdown.h"
#include "lib/window_events.h"

namespace lirva {
namespace {

// 8u << 20 is 8 × 1,048,576 = 8,388,608 bytes, the 8MiB named in the panic text below.
constexpr std::size_t kDefinitionStack = 8u << 20;
constexpr std::uint32_t kAllWindowState = 63;

// Shared with the thread by address while living on the caller's stack, which holds up only
// because build_definition joins before it returns; context stays empty unless app_definition
// returned normally.
struct DefinitionJob {
    std::shared_ptr<const gantry::Assets> assets;
    std::optional<gantry::Context> context;
};

// Hands back its own argument as the success marker and nullptr after a caught panic;
// build_definition reads this through pthread_join.
void* app_definition_thread(void* data) {
    auto* job = static_cast<DefinitionJob*>(data);
    pthread_setname_np(pthread_self(), "app-definition");
    const bool built = base::catch_panic([job] {
        // Lets an automation run force the panic path; without LIRVA_AUTOMATION, fault_switch_set
        // always answers false.
        if (fault_switch_set("definition-panic")) base::panic("definition fault switch");
        job->context = definition::app_definition(job->assets);
    });
    return built ? data : nullptr;
}

// The definition is assembled from large literal tables, so it gets a thread with a roomy stack.
gantry::Context build_definition() {
    DefinitionJob job{definition::embedded_assets(), std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kDefinitionStack);
    pthread_t thread;
    const int err = pthread_create(&thread, &attr, app_definition_thread, &job);
    // The attributes are needed only by pthread_create, so they are released as soon as it
    // returns, whether or not it succeeded.
    pthread_attr_destroy(&attr);
    if (err != 0)
        base::panic(std::string("unable to create thread with 8MiB stack: ") + std::strerror(err) +
                    " (os error " + std::to_string(err) + ")");
    void* outcome = nullptr;
    // Blocks until the definition is done, which keeps job alive for the thread's whole run.
    pthread_join(thread, &outcome);
    if (!outcome || !job.context) {
        std::fputs("the generated application context panicked during creation\n", stderr);
        std::fflush(stderr);
        // _Exit ends the process at once, with no destructors or atexit handlers, so nothing
        // half-built is torn down.
        std::_Exit(101);
    }
    return std::move(*job.context);
}

}  // namespace

int run() {
    base::mark_main_thread();
    install_panic_hook();
    gantry::Builder builder;
    // Modules and hooks are only registered here; nothing runs until build and run below.
    builder.plugin(gantry::modules::single_instance(on_second_instance))
        .plugin(gantry::modules::window_state(".window-state.json", kAllWindowState))
        .setup(setup_app)
        .on_window_event(on_window_event)
        .plugin(gantry::modules::dialog())
        .invoke_handler(dispatch_command)
#ifdef LIRVA_AUTOMATION
        .allow_automation(true)
#endif
        ;
    gantry::Context context = build_definition();
    auto app = builder.build(std::move(context));
    if (!app) base::panic("error while running gantry application: " + app.error().message);
    // Blocks for the whole life of the event loop; its status becomes run's return value.
    const int status = (*app)->run();
    // No call of the page arrives any more; the tasks end first, since they may still use the
    // services, then the services, whose threads post into the application, then the application.
    (*app)->runtime().shutdown();
    shut_down_services();
    // Destroys the application held by the build result; nothing may post into it after this.
    app->reset();
    return status;
}

}  // namespace lirva
