#pragma once
// An HTTPS server on loopback whose one answer is a 200 with a body that never announces its end: it
// sends until the client goes away. It gives up after `cap` bytes all the same, so that a client
// without a bound fails the test instead of filling the disk.
#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "base/unique_fd.h"

namespace gantry::testing {

class EndlessServer {
  public:
    EndlessServer(SSL_CTX* tls, std::uint64_t cap);
    ~EndlessServer();
    EndlessServer(const EndlessServer&) = delete;
    EndlessServer& operator=(const EndlessServer&) = delete;

    std::string url(const std::string& path) const;
    // Waits until the answer has ended and answers how many body bytes went out before it did.
    std::uint64_t body_sent();

  private:
    void serve();
    void answer(SSL* ssl);

    SSL_CTX* tls_;
    std::uint64_t cap_;
    base::UniqueFd listener_;
    std::uint16_t port_ = 0;
    std::atomic<int> client_{-1};
    std::atomic<bool> stopping_{false};
    std::uint64_t sent_ = 0;
    std::thread thread_;
};

}  // namespace gantry::testing
