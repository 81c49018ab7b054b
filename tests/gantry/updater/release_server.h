#pragma once
// An HTTPS server on loopback for the updater's tests, with its certificate written out as the one
// authority the updater is told to trust.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "support/loopback_http_server.h"
#include "support/self_signed_tls.h"

namespace gantry::testing {

class ReleaseServer {
  public:
    explicit ReleaseServer(const std::filesystem::path& folder);

    // Serves path with the response from now on; unknown paths answer 404 Not Found.
    void serve(const std::string& path, lirva::testing::ScriptedResponse response);
    std::string url(const std::string& path) const { return server_.url(path); }
    const std::filesystem::path& trust_anchors() const { return pem_; }
    // The server's TLS context, for another test server that the same trust anchors should vouch for.
    SSL_CTX* tls() const { return tls_.get(); }
    std::vector<lirva::testing::RecordedRequest> requests() const { return server_.requests(); }

  private:
    lirva::testing::ScriptedResponse answer(const lirva::testing::RecordedRequest& request);

    lirva::testing::SslCtx tls_;
    std::filesystem::path pem_;
    mutable std::mutex mutex_;
    std::map<std::string, lirva::testing::ScriptedResponse> routes_;
    lirva::testing::LoopbackHttpServer server_;
};

}  // namespace gantry::testing
