#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for the network bridge's tests: one request per connection,
// each connection on its own thread, every request recorded as it arrived. With a TLS context it
// speaks HTTPS.
#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/unique_fd.h"

namespace lirva::testing {

using RawHeaders = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    std::string target;
    std::string version;
    RawHeaders headers;  // names as the client wrote them
    std::string body;

    std::optional<std::string> header(std::string_view name) const;  // first match, any case
    std::size_t count(std::string_view name) const;
};

enum class Stall {
    None,
    BeforeHead,  // reads the request, then answers nothing
    InBody,      // sends the head and part of the body, then nothing more
    Trickle,     // sends the head and part of the body, then one more byte a second
};

struct ScriptedResponse {
    int status = 200;
    std::string reason = "OK";
    RawHeaders headers;  // Connection is added, and Content-Length unless it or Transfer-Encoding is given
    std::string body;
    Stall stall = Stall::None;
};

using Script = std::function<ScriptedResponse(const RecordedRequest&)>;

// `body` in the chunked transfer coding, 64 KiB a chunk, for a response that names no length.
std::string chunked(std::string_view body);

struct LoopbackListener {
    base::UniqueFd socket;
    std::uint16_t port;
};

// A listening socket on 127.0.0.1 at a port the system chooses; throws when there is none.
LoopbackListener listen_on_loopback(int backlog);

class LoopbackHttpServer {
  public:
    explicit LoopbackHttpServer(Script script, SSL_CTX* tls = nullptr);
    ~LoopbackHttpServer();  // releases stalled connections and joins every thread
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" (or https) followed by path.
    std::string url(std::string_view path) const;
    std::vector<RecordedRequest> requests() const;
    std::size_t connections() const;

  private:
    class Connection;

    void accept_loop();
    void serve(base::UniqueFd socket);
    void wait_until_stopped();
    bool stopped_within(std::chrono::milliseconds wait);

    Script script_;
    SSL_CTX* tls_;
    base::UniqueFd listener_;
    base::UniqueFd wake_;  // eventfd that ends the accept loop
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<RecordedRequest> requests_;
    std::size_t connections_ = 0;
    std::set<int> open_sockets_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace lirva::testing
