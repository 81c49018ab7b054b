/*
 * Turns the page's request into a BridgeCall that runs on one shared transfer thread. When the
 * request fails before sending, it answers at once with failure JSON. prepare parses the URL,
 * turns its user info into a Basic authorization header and lower-cases the page's headers,
 * recording a fault rather than returning one. request reports, in order, a client fault, a bad
 * method, undecodable base64, the recorded fault and an unfetchable URL. It then posts the call,
 * where send_hop starts each hop and each hop's completion decides whether another follows.
 */
#include "services/network_bridge/network_bridge.h"

#include "services/network_bridge/answer_writer.h"
#include "services/network_bridge/ascii.h"
#include "services/network_bridge/bridge_call.h"
#include "services/network_bridge/client.h"
#include "services/network_bridge/transfer_thread.h"
#include "services/text/base64.h"

namespace lirva::services {
namespace {

using namespace bridge;

HeaderField basic_authorization(const Credentials& credentials) {
    return {"authorization", "Basic " + base64_encode(credentials.username + ":" + credentials.password)};
}

// Faults of the URL and the headers are only noted here; they are reported when the request is sent,
// so that a method or base64 fault found later still comes first.
struct Prepared {
    std::optional<WebUrl> url;
    HeaderFields headers;
    std::optional<std::string> fault;
};

Prepared prepare(const OpdsRequest& request) {
    Prepared prepared;
    auto parsed = parse_web_url(request.url);
    if (!parsed) {
        prepared.fault = "builder error";
        return prepared;
    }
    if (!parsed->host || parsed->host->empty()) {
        prepared.fault = for_url("builder error", *parsed);
        return prepared;
    }
    // The user info leaves the URL and travels only as this header, so the stored URL carries no
    // credentials.
    if (parsed->credentials) prepared.headers.push_back(basic_authorization(*parsed->credentials));
    parsed->credentials.reset();
    prepared.url = std::move(*parsed);
    if (!request.headers) return prepared;
    for (const auto& [name, value] : *request.headers) {
        if (!is_token(name) || !is_header_value(value)) {
            prepared.fault = "builder error";
            break;
        }
        prepared.headers.push_back({ascii_lower(name), value});
    }
    return prepared;
}

void send_hop(TransferThread& thread, const std::shared_ptr<BridgeCall>& call) {
    if (!call->begin_hop()) return;
    // The completion holds the shared call, which keeps it alive while libcurl drives its handle;
    // when end_hop returns true, the next hop starts the same way.
    thread.add(call->handle(), [&thread, call](CURLcode code) {
        if (call->end_hop(code)) send_hop(thread, call);
    });
}

}  // namespace

OpdsResponse OpdsResponse::failure(std::string error) {
    OpdsResponse response;
    response.error = std::move(error);
    return response;
}

std::string OpdsResponse::json_text() const {
    return answer_prefix(ok, status, content_type, final_url) + body_b64 +
           answer_suffix(error ? &*error : nullptr);
}

NetworkBridge::NetworkBridge(BridgeOptions options) : options_(options) {}

NetworkBridge::~NetworkBridge() = default;

TransferThread& NetworkBridge::transfers() {
    std::call_once(started_, [this] { transfers_ = std::make_unique<TransferThread>(); });
    return *transfers_;
}

void NetworkBridge::request(const OpdsRequest& request, Answered answered, OpenBody open_body) {
    auto fail = [&](std::string error) { answered(OpdsResponse::failure(std::move(error)).json_text()); };
    const std::string method = request.method.value_or("GET");
    auto client = HttpClient::build(request.insecure.value_or(false));
    if (!client) return fail(client.error().message);
    if (!is_token(method)) return fail("invalid HTTP method");
    Prepared prepared = prepare(request);
    std::optional<std::string> body;
    if (request.body_b64) {
        auto decoded = base64_decode(*request.body_b64);
        if (!decoded) return fail(decoded.error().message);
        body = std::move(*decoded);
    }
    if (prepared.fault) return fail(*prepared.fault);
    // prepared.url is set whenever no fault was recorded, so this dereference relies on the fault
    // check coming first.
    if (!prepared.url->fetchable()) return fail(for_url("builder error", *prepared.url));
    auto call = std::make_shared<BridgeCall>(
        std::move(*client),
        PendingRequest{std::move(*prepared.url), method, std::move(prepared.headers), std::move(body)},
        options_.deadline, options_.max_body_bytes, std::move(answered), std::move(open_body));
    TransferThread& thread = transfers();
    // A body going to the page waits for the page: the sink stops the resume before the call ends.
    call->set_resume([&thread, weak = std::weak_ptr<BridgeCall>(call)] {
        thread.post([weak] {
            if (auto paused = weak.lock()) curl_easy_pause(paused->handle(), CURLPAUSE_CONT);
        });
    });
    // Even the first hop is posted, since add may run only on the transfer thread.
    thread.post([&thread, call] { send_hop(thread, call); });
}

}  // namespace lirva::services
