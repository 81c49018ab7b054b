#include "held_answers.h"

namespace gantry::gtk {

std::uint64_t HeldAnswers::hold(HeldAnswer answer) {
    const std::uint64_t ticket = next_++;
    answers_.emplace(ticket, std::move(answer));
    return ticket;
}

std::optional<HeldAnswer> HeldAnswers::take(std::uint64_t ticket, std::string_view window_label) {
    auto found = answers_.find(ticket);
    if (found == answers_.end() || found->second.window_label != window_label) return std::nullopt;
    HeldAnswer answer = std::move(found->second);
    answers_.erase(found);
    return answer;
}

void HeldAnswers::drop_window(std::string_view window_label) {
    for (auto it = answers_.begin(); it != answers_.end();) {
        if (it->second.window_label != window_label) {
            ++it;
            continue;
        }
        it->second.stream->cancel();
        it = answers_.erase(it);
    }
}

}  // namespace gantry::gtk
