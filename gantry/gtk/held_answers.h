#pragma once
// Streamed answers to message calls, waiting for the page to fetch them from the channel scheme by
// their ticket. Touched on the main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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
    // The answer, once, and only for the window it was held for.
    std::optional<HeldAnswer> take(std::uint64_t ticket, std::string_view window_label);
    // A page that loads anew will never fetch what was held for the page before it.
    void drop_window(std::string_view window_label);

  private:
    std::uint64_t next_ = 1;
    std::map<std::uint64_t, HeldAnswer> answers_;
};

}  // namespace gantry::gtk
