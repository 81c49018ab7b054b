/*
 * Runs a loopback HTTPS server whose answers come from a table of routes that the test fills with
 * serve(). The constructor makes the TLS context, writes its certificate as the PEM file the
 * updater is told to trust, and only then starts the server with answer() as its handler. The
 * members are declared in that same order, with mutex_ and routes_ before server_, so the handler
 * never sees them unbuilt.
 */
#include "release_server.h"

#include <openssl/pem.h>

#include <cstdio>
#include <stdexcept>

namespace gantry::testing {
namespace {

std::filesystem::path write_certificate(SSL_CTX* tls, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto path = folder / "test-ca.pem";
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) throw std::runtime_error("cannot write the test certificate");
    // PEM_write_X509 returns 1 on success; the file is closed before the result is checked, so it
    // is closed on failure too.
    const int written = PEM_write_X509(out, SSL_CTX_get0_certificate(tls));
    std::fclose(out);
    if (written != 1) throw std::runtime_error("cannot write the test certificate");
    return path;
}

}  // namespace

ReleaseServer::ReleaseServer(const std::filesystem::path& folder)
    : tls_(lirva::testing::self_signed_server_context()),
      pem_(write_certificate(tls_.get(), folder)),
      server_([this](const lirva::testing::RecordedRequest& r) { return answer(r); }, tls_.get()) {}

void ReleaseServer::serve(const std::string& path, lirva::testing::ScriptedResponse response) {
    // serve and answer both lock mutex_, so routes can change while requests are being answered.
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(response);
}

lirva::testing::ScriptedResponse ReleaseServer::answer(const lirva::testing::RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    // Matches the request target exactly and returns a copy of the response, so the same route can
    // answer any number of times.
    if (auto it = routes_.find(request.target); it != routes_.end()) return it->second;
    return {404, "Not Found", {}, "missing"};
}

}  // namespace gantry::testing
