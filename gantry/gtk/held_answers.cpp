/*
 * Keeps streamed answers keyed by an increasing ticket, each tied to the label of the window it
 * was held for; the page finds an answer by ticket, the ending releases it, and a window's
 * departure drops and cancels all of its answers.
 */
#include "held_answers.h"

#include <vector>

namespace gantry::gtk {

std::uint64_t HeldAnswers::hold(HeldAnswer answer) {
    // next_ only grows from 1, so a ticket is never reused while the object lives.
    const std::uint64_t ticket = next_++;
    answers_.emplace(ticket, std::move(answer));
    return ticket;
}

std::shared_ptr<AnswerStream> HeldAnswers::find(std::uint64_t ticket, std::string_view window_label) const {
    auto found = answers_.find(ticket);
    // A ticket held for another window counts as missing, so one page cannot read another's
    // answer.
    if (found == answers_.end() || found->second.window_label != window_label) return nullptr;
    return found->second.stream;
}

void HeldAnswers::release(std::uint64_t ticket) { answers_.erase(ticket); }

void HeldAnswers::drop_window(std::string_view window_label) {
    // Cancelled once out of the map: a cancel answers a waiting piece request, which looks here again.
    std::vector<std::shared_ptr<AnswerStream>> dropped;
    for (auto it = answers_.begin(); it != answers_.end();) {
        if (it->second.window_label != window_label) {
            ++it;
            continue;
        }
        dropped.push_back(std::move(it->second.stream));
        it = answers_.erase(it);
    }
    for (const auto& stream : dropped) stream->cancel();
}

}  // namespace gantry::gtk
