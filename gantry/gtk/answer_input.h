#pragma once
// One piece of a streamed answer's bytes as an input stream for a scheme response: at most `limit`
// bytes, fewer when the bytes end first. The engine reads it asynchronously, so a read that has to
// wait completes later, from the writer.
#include <gio/gio.h>

#include <cstddef>
#include <memory>

#include "gantry/answer_stream.h"

namespace gantry::gtk {

// A piece closed before its end drops the whole answer: the bytes it took cannot reach the page.
GInputStream* answer_input_new(std::shared_ptr<AnswerStream> stream, std::size_t limit);

}  // namespace gantry::gtk
