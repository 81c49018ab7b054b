#include "services/network_bridge/network_bridge.h"

#include <algorithm>

#include "services/text/base64.h"
#include "services/network_bridge/ascii.h"
#include "services/network_bridge/client.h"
#include "services/network_bridge/decoding.h"
#include "services/network_bridge/redirect.h"

namespace lirva::services {
namespace {

using namespace bridge;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::string for_url(std::string_view what, const WebUrl& url) {
    return std::string(what) + " for url (" + url.text() + ")";
}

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

bool printable(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
    });
}

OpdsResponse answer(const WebUrl& url, HopResult& hop) {
    auto body = decode_content(hop.head, std::move(hop.body));
    if (!body) return OpdsResponse::failure("error decoding response body");
    OpdsResponse response;
    response.status = static_cast<int>(hop.head.status);
    response.ok = response.status >= 200 && response.status <= 299;
    const std::string* content_type = hop.head.first("content-type");
    if (content_type != nullptr && printable(*content_type)) response.content_type = *content_type;
    response.final_url = url.text();
    response.body_b64 = base64_encode(*body);
    return response;
}

OpdsResponse send(HttpClient& client, PendingRequest request, milliseconds budget) {
    const auto deadline = steady_clock::now() + budget;
    for (int redirects = 0;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left <= milliseconds::zero())
            return OpdsResponse::failure(for_url("error sending request", request.url));
        std::optional<WebUrl> target;
        HopResult hop = client.exchange(request, left, [&](const ResponseHead& head) {
            target = redirect_target(request.url, head);
            return target.has_value();
        });
        switch (hop.outcome) {
            case HopOutcome::SendFailed:
                return OpdsResponse::failure(for_url("error sending request", request.url));
            case HopOutcome::BodyFailed:
                return OpdsResponse::failure("error decoding response body");
            case HopOutcome::Complete:
                return answer(request.url, hop);
            case HopOutcome::CutAfterHead:
                break;
        }
        if (++redirects > kMaxRedirectsInARow) {
            return OpdsResponse::failure(for_url("error following redirect", request.url));
        }
        if (!target->fetchable()) return OpdsResponse::failure(for_url("builder error", *target));
        follow_redirect(request, hop.head.status, std::move(*target));
    }
}

}  // namespace

OpdsResponse OpdsResponse::failure(std::string error) {
    OpdsResponse response;
    response.error = std::move(error);
    return response;
}

std::string OpdsResponse::json_text() const {
    // Written by hand around the body: base64 needs no escaping, and a body of many MiB should be
    // copied once, not copied into a JSON value and escaped again.
    using nlohmann::json;
    std::string out;
    out.reserve(body_b64.size() + content_type.size() + final_url.size() + 128);
    out += "{\"ok\":";
    out += ok ? "true" : "false";
    out += ",\"status\":" + std::to_string(status);
    out += ",\"content_type\":" + json(content_type).dump(-1, ' ', false, json::error_handler_t::replace);
    out += ",\"final_url\":" + json(final_url).dump(-1, ' ', false, json::error_handler_t::replace);
    out += ",\"body_b64\":\"";
    out += body_b64;
    out += "\",\"error\":";
    out += error ? json(*error).dump(-1, ' ', false, json::error_handler_t::replace) : "null";
    out += '}';
    return out;
}

OpdsResponse opds_request(const OpdsRequest& request, const BridgeOptions& options) {
    const std::string method = request.method.value_or("GET");
    auto client = HttpClient::build(request.insecure.value_or(false));
    if (!client) return OpdsResponse::failure(client.error().message);
    if (!is_token(method)) return OpdsResponse::failure("invalid HTTP method");
    Prepared prepared = prepare(request);
    std::optional<std::string> body;
    if (request.body_b64) {
        auto decoded = base64_decode(*request.body_b64);
        if (!decoded) return OpdsResponse::failure(decoded.error().message);
        body = std::move(*decoded);
    }
    if (prepared.fault) return OpdsResponse::failure(*prepared.fault);
    if (!prepared.url->fetchable()) return OpdsResponse::failure(for_url("builder error", *prepared.url));
    return send(
        *client,
        PendingRequest{std::move(*prepared.url), method, std::move(prepared.headers), std::move(body)},
        options.deadline);
}

}  // namespace lirva::services
