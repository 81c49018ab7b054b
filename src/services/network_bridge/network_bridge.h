#pragma once
// The page's network bridge, `opds_request`: one HTTP or HTTPS request made with the shell's own
// client, outside the web view's cross-origin rules, answered whole with the body in base64.
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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
};

// Every failure once the arguments are decoded comes back inside the answer; the call blocks until
// the answer is complete, so it belongs on a worker thread.
OpdsResponse opds_request(const OpdsRequest& request, const BridgeOptions& options = {});

}  // namespace lirva::services
