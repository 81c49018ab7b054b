#pragma once
// The loopback file server on a port of the system's choice, with its own state, for one test.
#include <memory>

#include "loopback_client.h"
#include "services/file_server/file_server.h"

namespace lirva::testing {

inline constexpr const char* kTestOrigin = "gantry://localhost";

class RunningFileServer {
  public:
    explicit RunningFileServer(services::FileServerLimits limits = {}) {
        auto started = services::FileServer::start({0, kTestOrigin, limits}, state());
        if (started) server_ = std::move(*started);
    }

    std::uint16_t port() const { return server_ ? server_->port() : 0; }
    std::string token() { return services::serve_token(token_slot); }
    services::FileServerState state() { return {{serve_allow, adopted_root}, token_slot}; }
    services::ServedFiles files() { return {serve_allow, adopted_root}; }
    // Stops the server and joins its threads, as the shell does when it closes.
    void stop() { server_.reset(); }

    // The request line for a file, as the page forms it from folder_serve_base.
    std::string request_for(const std::string& path, const std::string& method = "GET") {
        return method + " /lib?t=" + token() + "&path=" + encode_component(path) +
               " HTTP/1.1\r\nHost: x\r\n\r\n";
    }

    services::PathList serve_allow;
    services::AdoptedRoot adopted_root;
    services::TokenSlot token_slot;

  private:
    std::unique_ptr<services::FileServer> server_;  // last: stopped before the state it reads goes
};

}  // namespace lirva::testing
