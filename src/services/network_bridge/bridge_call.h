#pragma once
// One `opds_request` once its arguments are sound: the hops of its exchange, one after another on
// the transfer thread, until an answer or a failure.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "services/network_bridge/answer_writer.h"
#include "services/network_bridge/client.h"
#include "services/network_bridge/network_bridge.h"

namespace lirva::services::bridge {

// A failure's text naming the URL it concerns.
std::string for_url(std::string_view what, const WebUrl& url);

class BridgeCall final : public HopReceiver {
  public:
    using Answered = std::function<void(std::string answer_json)>;

    BridgeCall(HttpClient client, PendingRequest request, std::chrono::milliseconds deadline,
               std::uint64_t max_body, Answered answered, OpenBody open_body);

    // Sets up the next hop; false when the call has already been answered (deadline, setup failure).
    bool begin_hop();
    CURL* handle() const { return client_.handle(); }
    // True when another hop follows; otherwise the call has been answered.
    bool end_hop(CURLcode code);

    bool on_head(const ResponseHead& head) override;
    BodyTake on_body(std::string_view bytes) override;
    // What goes on with a transfer paused for the page to catch up; callable from any thread.
    void set_resume(std::function<void()> resume) { resume_ = std::move(resume); }

  private:
    void answer(std::string json, bool with_body = false);
    void fail(std::string error);

    HttpClient client_;
    PendingRequest request_;
    std::chrono::steady_clock::time_point deadline_;
    std::uint64_t max_body_;
    Answered answered_;
    int redirects_ = 0;
    std::optional<WebUrl> redirect_to_;
    std::optional<AnswerWriter> writer_;
    OpenBody open_body_;
    std::function<void()> resume_;
};

}  // namespace lirva::services::bridge
