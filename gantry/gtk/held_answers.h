#pragma once
// Streamed answers to message calls, waiting for the page to fetch them from the channel scheme by
// their ticket, piece by piece, until their ending has been sent. Touched on the main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "gantry/answer_stream.h"

namespace gantry::gtk {

struct HeldAnswer {
    std::string window_label;
    std::shared_ptr<AnswerStream> stream;
};

class HeldAnswers {
  public:
    // The ticket the page fetches the answer with.
    std::uint64_t hold(HeldAnswer answer);
    // The answer, only for the window it was held for; null when none is held.
    std::shared_ptr<AnswerStream> find(std::uint64_t ticket, std::string_view window_label) const;
    // Its ending has gone to the page: the ticket answers nothing more.
    void release(std::uint64_t ticket);
    // A page that loads anew, or whose window has gone, will never fetch what was held for it.
    void drop_window(std::string_view window_label);

  private:
    std::uint64_t next_ = 1;
    std::map<std::uint64_t, HeldAnswer> answers_;
};

}  // namespace gantry::gtk
