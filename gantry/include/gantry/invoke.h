#pragma once
// One call of the page to native code, and the channel that answers it exactly once.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "gantry/answer_stream.h"
#include "gantry/args.h"

namespace gantry {

class Responder {
  public:
    // resolved: true to resolve the page's promise, false to reject it; json: the value as JSON text.
    using Sink = std::function<void(bool resolved, std::string json)>;
    // Hands a streamed answer to the page; a transport without one answers whole only.
    using StreamSink = std::function<void(std::shared_ptr<AnswerStream> stream)>;

    explicit Responder(Sink sink, StreamSink stream_sink = {});

    // Answers from any thread; only the first answer counts.
    void resolve(const Json& value) const;
    // Resolves with a value already written as JSON text (keeps a record's field order).
    void resolve_raw(std::string json) const { answer(true, std::move(json)); }
    void reject(const Json& value) const;
    void reject_text(std::string_view text) const { reject(Json(std::string(text))); }
    // Resolves with the value, or rejects with the error's text.
    void settle(const base::Result<Json>& outcome) const {
        if (outcome)
            resolve(*outcome);
        else
            reject_text(outcome.error().message);
    }
    bool answered() const;
    // Whether this call's transport can take a streamed answer.
    bool can_stream() const { return static_cast<bool>(state_->stream_sink); }
    // Answers with a stream the caller goes on writing; only when can_stream().
    void stream(std::shared_ptr<AnswerStream> stream) const;

  private:
    void answer(bool resolved, std::string json) const;
    struct State {
        Sink sink;
        StreamSink stream_sink;
        std::atomic<bool> answered{false};
        ~State();
    };
    std::shared_ptr<State> state_;
};

struct Invoke {
    std::string command;
    Payload payload;
    std::string window_label;  // the window that holds the calling webview
    bool webview_has_window = true;
    Responder responder;
};

}  // namespace gantry
