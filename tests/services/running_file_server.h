#pragma once
// The loopback file server on a port of the system's choice, with its own state, for one test.
#include <atomic>
#include <thread>

#include "base/panic.h"
#include "loopback_client.h"
#include "services/file_server/file_server.h"

namespace lirva::testing {

inline constexpr const char* kTestOrigin = "gantry://localhost";

class RunningFileServer {
  public:
    explicit RunningFileServer(services::FileServerLimits limits = {}) {
        config_.port = 0;
        config_.allow_origin = kTestOrigin;
        config_.limits = limits;
        thread_ = std::thread([this] {
            base::catch_panic([this] { services::file_server_loop(config_, state(), started, control_); });
        });
        port_ = control_.wait_until_bound().value_or(0);
    }
    ~RunningFileServer() {
        control_.stop();
        thread_.join();
    }

    std::uint16_t port() const { return port_; }
    std::string token() { return services::serve_token(token_slot); }
    services::FileServerState state() { return {{serve_allow, adopted_root}, token_slot}; }
    services::ServedFiles files() { return {serve_allow, adopted_root}; }

    // The request line for a file, as the page forms it from folder_serve_base.
    std::string request_for(const std::string& path, const std::string& method = "GET") {
        return method + " /lib?t=" + token() + "&path=" + encode_component(path) +
               " HTTP/1.1\r\nHost: x\r\n\r\n";
    }

    services::PathList serve_allow;
    services::AdoptedRoot adopted_root;
    services::TokenSlot token_slot;
    std::atomic<bool> started{true};

  private:
    services::FileServerConfig config_;
    services::FileServerControl control_;
    std::thread thread_;
    std::uint16_t port_ = 0;
};

}  // namespace lirva::testing
