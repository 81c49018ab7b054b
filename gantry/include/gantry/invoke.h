#pragma once
// One call of the page to native code, and the channel that answers it exactly once.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gantry/args.h"
#include "base/result.h"

namespace gantry {

class Responder {
public:
    // resolved: true to resolve the page's promise, false to reject it; json: the value as JSON text.
    using Sink = std::function<void(bool resolved, std::string json)>;

    explicit Responder(Sink sink);

    // Answers from any thread; only the first answer counts.
    void resolve(const Json& value) const;
    // Resolves with a value already written as JSON text (keeps a record's field order).
    void resolve_raw(std::string json) const { answer(true, std::move(json)); }
    void reject(const Json& value) const;
    void reject_text(std::string_view text) const { reject(Json(std::string(text))); }
    // Resolves with the value, or rejects with the error's text.
    void settle(const base::Result<Json>& outcome) const {
        if (outcome) resolve(*outcome);
        else reject_text(outcome.error().message);
    }
    bool answered() const;

private:
    void answer(bool resolved, std::string json) const;
    struct State {
        Sink sink;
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
