/*
 * Carries one request across its hops: begin_hop sets up the client with the time left before a
 * deadline fixed at construction, on_head either records a redirect target or builds an
 * AnswerWriter for the body, on_body hands bytes to that writer, and end_hop turns the hop's
 * outcome into an answer, a failure or another hop. Each hop shares what remains of the one
 * deadline. Each ending path goes through answer, which gives the JSON to the body sink if one was
 * opened, otherwise to the Answered callback, and clears answered_.
 */
#include "services/network_bridge/bridge_call.h"

#include "services/network_bridge/network_bridge.h"
#include "services/network_bridge/redirect.h"

namespace lirva::services::bridge {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::string for_url(std::string_view what, const WebUrl& url) {
    return std::string(what) + " for url (" + url.text() + ")";
}

BridgeCall::BridgeCall(HttpClient client, PendingRequest request, milliseconds deadline,
                       std::uint64_t max_body, Answered answered, OpenBody open_body)
    : client_(std::move(client)),
      request_(std::move(request)),
      deadline_(steady_clock::now() + deadline),
      max_body_(max_body),
      answered_(std::move(answered)),
      open_body_(std::move(open_body)) {}

// The previous hop's redirect target and writer are cleared first, so end_hop judges only this
// hop; a deadline already past fails the call without touching the client.
bool BridgeCall::begin_hop() {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - steady_clock::now());
    redirect_to_.reset();
    writer_.reset();
    if (left <= milliseconds::zero() || !client_.begin(request_, left, *this)) {
        fail(for_url("error sending request", request_.url));
        return false;
    }
    return true;
}

bool BridgeCall::on_head(const ResponseHead& head) {
    redirect_to_ = redirect_target(request_.url, head);
    if (redirect_to_) return false;
    const bool body_follows = request_.method != "HEAD" && head.status != 204 && head.status != 304;
    writer_.emplace(head, request_.url, max_body_, body_follows, BodyOutlet{open_body_, resume_});
    // A writer that is too large from the head alone refuses here, which stops the transfer before
    // any body byte is read.
    return !writer_->too_large();
}

BodyTake BridgeCall::on_body(std::string_view bytes) {
    // No writer means this hop's head was a redirect, so its body is refused.
    if (!writer_) return {.ok = false};
    return writer_->take(bytes);
}

bool BridgeCall::end_hop(CURLcode code) {
    const HopResult hop = client_.end(code);
    if (hop.outcome == HopOutcome::SendFailed) {
        fail(for_url("error sending request", request_.url));
        return false;
    }
    if (!redirect_to_) {
        // Without a writer there is no body to finish; a Stopped hop with a writer still goes to
        // finish below.
        if (hop.outcome == HopOutcome::BodyFailed || !writer_) {
            fail("error decoding response body");
            return false;
        }
        // A body stopped for its size or its broken coding is named by the writer.
        auto text = writer_->finish();
        if (text)
            answer(std::move(*text), true);
        else
            fail(text.error().message);
        return false;
    }
    // redirects_ is never reset, so the limit counts every redirect of the call, not of one hop.
    if (++redirects_ > kMaxRedirectsInARow) {
        fail(for_url("error following redirect", request_.url));
        return false;
    }
    if (!redirect_to_->fetchable()) {
        fail(for_url("builder error", *redirect_to_));
        return false;
    }
    // The rewritten request_ is what the next begin_hop sends.
    follow_redirect(request_, hop.head.status, std::move(*redirect_to_));
    return true;
}

void BridgeCall::answer(std::string json, bool with_body) {
    // What the body held is let go before the page hears the outcome.
    std::unique_ptr<BodySink> sink = writer_ ? writer_->release_sink() : nullptr;
    writer_.reset();
    if (sink) {
        sink->finish(std::move(json), with_body);
        answered_ = nullptr;
        return;
    }
    // answered_ is emptied before the callback runs, so an answer reached again from inside it
    // calls nothing.
    Answered answered = std::move(answered_);
    answered_ = nullptr;
    if (answered) answered(std::move(json));
}

void BridgeCall::fail(std::string error) { answer(OpdsResponse::failure(std::move(error)).json_text()); }

}  // namespace lirva::services::bridge
