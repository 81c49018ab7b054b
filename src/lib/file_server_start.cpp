#include "lib/file_server_start.h"

#include <system_error>
#include <thread>

#include "services/file_server/file_server.h"
#include "base/panic.h"
#include "lib/state.h"

namespace lirva {

void start_file_server_once(const std::string& page_origin) {
    bool idle = false;
    if (!SERVER_STARTED.compare_exchange_strong(idle, true)) return;
    (void)services::serve_token(SERVE_TOKEN);
    // The server runs for the rest of the process; its settings and control live as long.
    static services::FileServerControl control;
    static const services::FileServerConfig config{services::SERVE_PORT, page_origin, {}};
    try {
        std::thread([] {
            base::catch_panic([] {
                services::file_server_loop(config, {{SERVE_ALLOW, ADOPTED_ROOT}, SERVE_TOKEN}, SERVER_STARTED, control);
            });
        }).detach();
    } catch (const std::system_error& e) {
        base::panic(std::string("failed to spawn thread: ") + e.what());
    }
}

std::string file_server_base() { return services::folder_serve_base(services::SERVE_PORT, services::serve_token(SERVE_TOKEN)); }

}  // namespace lirva
