#pragma once
// A streamed answer as an input stream for a scheme response. The engine reads it on a worker
// thread, so a read may wait for the writer.
#include <gio/gio.h>

#include <memory>

#include "gantry/answer_stream.h"

namespace gantry::gtk {

GInputStream* answer_input_new(std::shared_ptr<AnswerStream> stream);

}  // namespace gantry::gtk
