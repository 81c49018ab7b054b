/*
 * Delivers a command's answer through callbacks held in one shared State, so every copy of a
 * Responder answers the same call. The answered flag is swapped atomically, so only the first of
 * answer, resolve, reject or stream reaches a sink, and later ones do nothing.
 */
#include "gantry/invoke.h"
#include "gantry/json_writer.h"

namespace gantry {

Responder::State::~State() {
    // A call that nobody answered would leave the page's promise pending for ever.
    if (!answered.load() && sink) sink(false, "\"the call was dropped without an answer\"");
}

Responder::Responder(Sink sink, StreamSink stream_sink) : state_(std::make_shared<State>()) {
    state_->sink = std::move(sink);
    state_->stream_sink = std::move(stream_sink);
}

void Responder::stream(std::shared_ptr<AnswerStream> stream) const {
    if (state_->answered.exchange(true)) return;
    state_->stream_sink(std::move(stream));
}

void Responder::answer(bool resolved, std::string json) const {
    if (state_->answered.exchange(true)) return;
    state_->sink(resolved, std::move(json));
}

void Responder::resolve(const Json& value) const { answer(true, json_text(value)); }

void Responder::reject(const Json& value) const { answer(false, json_text(value)); }

bool Responder::answered() const { return state_->answered.load(); }

}  // namespace gantry
