#include "lib/file_server_start.h"

#include <memory>

#include "base/guarded.h"
#include "lib/state.h"
#include "services/file_server/file_server.h"

namespace lirva {
namespace {

base::Guarded<std::unique_ptr<services::FileServer>>& running_server() {
    static base::Guarded<std::unique_ptr<services::FileServer>> server;
    return server;
}

}  // namespace

void start_file_server_once(const std::string& page_origin) {
    bool idle = false;
    if (!SERVER_STARTED.compare_exchange_strong(idle, true)) return;
    (void)services::serve_token(SERVE_TOKEN);
    auto server = services::FileServer::start({services::SERVE_PORT, page_origin, {}},
                                              {{SERVE_ALLOW, ADOPTED_ROOT}, SERVE_TOKEN});
    if (!server) {
        SERVER_STARTED.exchange(false);
        return;
    }
    if (auto slot = running_server().lock()) **slot = std::move(*server);
}

void stop_file_server() {
    std::unique_ptr<services::FileServer> stopping;
    if (auto slot = running_server().lock()) stopping = std::move(**slot);
    // Joined outside the lock, so a command asking for the address meanwhile never waits on it.
    stopping.reset();
}

std::string file_server_base() {
    // Without a server the address names port 0, which no connection can reach.
    std::uint16_t port = 0;
    if (auto slot = running_server().lock(); slot && **slot) port = (**slot)->port();
    return services::folder_serve_base(port, services::serve_token(SERVE_TOKEN));
}

}  // namespace lirva
