#include "gantry/invoke.h"
#include "gantry/json_writer.h"

namespace gantry {

Responder::State::~State() {
    // A call that nobody answered would leave the page's promise pending for ever.
    if (!answered.load() && sink) sink(false, "\"the call was dropped without an answer\"");
}

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Responder::answer(bool resolved, std::string json) const {
    if (state_->answered.exchange(true)) return;
    state_->sink(resolved, std::move(json));
}

void Responder::resolve(const Json& value) const { answer(true, json_text(value)); }

void Responder::reject(const Json& value) const { answer(false, json_text(value)); }

bool Responder::answered() const { return state_->answered.load(); }

}  // namespace gantry
