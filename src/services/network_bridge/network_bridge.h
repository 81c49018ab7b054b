#pragma once
// The page's network bridge, `opds_request`: one HTTP or HTTPS request made with the shell's own
// client, outside the web view's cross-origin rules, answered whole with the body in base64.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lirva::services {

// The command's arguments, decoded from the page's object (keys url, method, headers, bodyB64,
// insecure).
struct OpdsRequest {
    std::string url;
    std::optional<std::string> method;  // "GET" when absent
    std::optional<std::map<std::string, std::string>> headers;
    std::optional<std::string> body_b64;
    std::optional<bool> insecure;
};

struct OpdsResponse {
    bool ok = false;
    int status = 0;
    std::string content_type;
    std::string final_url;
    std::string body_b64;
    std::optional<std::string> error;  // set exactly when no answer came from the server

    static OpdsResponse failure(std::string error);
    // The answer as JSON text, keys in the order ok, status, content_type, final_url, body_b64, error.
    std::string json_text() const;
};

struct BridgeOptions {
    // The whole exchange, from sending through every redirect to the last byte of the body. Only
    // tests shorten it.
    std::chrono::milliseconds deadline{45'000};
    // The largest decoded body held for the page; a big comic book stays well inside the default.
    std::uint64_t max_body_bytes = std::uint64_t{LIRVA_BRIDGE_MAX_BODY_MIB} << 20;
};

// Takes a large body while it arrives, so that the answer never holds it whole.
class BodySink {
  public:
    virtual ~BodySink() = default;
    // False once nobody wants the rest.
    virtual bool write(std::string_view bytes) = 0;
    // The answer with an empty body_b64; the bytes written are its body when `with_body`.
    virtual void finish(std::string answer_json, bool with_body) = 0;
    // True when the sink takes more now; otherwise `resume` runs, on another thread, once it does.
    // The transfer, and the decoding of what it brought, wait meanwhile.
    virtual bool wait_for_room(std::function<void()> resume) = 0;
};
// Opens the sink for a large body; empty when every answer is to come whole.
using OpenBody = std::function<std::unique_ptr<BodySink>()>;

namespace bridge {
class TransferThread;
}

// Owns the thread that carries every request's network waits; destroying it stops and joins that
// thread, and calls still under way are dropped unanswered.
class NetworkBridge {
  public:
    using Answered = std::function<void(std::string answer_json)>;

    explicit NetworkBridge(BridgeOptions options = {});
    ~NetworkBridge();
    NetworkBridge(const NetworkBridge&) = delete;
    NetworkBridge& operator=(const NetworkBridge&) = delete;

    // Answers with the `OpdsResponse` text exactly once: at once, on the calling thread, when the
    // request fails before sending, otherwise later on the transfer thread. Never blocks on the
    // network. A body that reaches 1 MiB, decoded, goes to a sink from `open_body` instead, whether
    // its length was announced or not; the sink then takes the answer in place of `answered`.
    void request(const OpdsRequest& request, Answered answered, OpenBody open_body = {});

  private:
    bridge::TransferThread& transfers();

    BridgeOptions options_;
    std::once_flag started_;
    std::unique_ptr<bridge::TransferThread> transfers_;  // started by the first request
};

}  // namespace lirva::services
