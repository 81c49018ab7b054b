/*
 * Adapts one size-limited piece of an AnswerStream to a GInputStream subclass that is read only
 * through read_async. Each read asks the stream for at most the bytes left in the piece and
 * finishes its GTask from the stream's callback. A read that yields no bytes, or one made with
 * nothing left, marks the piece ended. Closing or finalizing a piece that has not ended cancels
 * the whole shared stream.
 */
#include "answer_input.h"

#include <algorithm>
#include <atomic>

namespace {

// G_DEFINE_TYPE allocates instances as C memory without running C++ constructors. The shared_ptr
// and the atomic therefore live on the heap behind pointers, set by answer_input_new and deleted
// in finalize.
struct GantryAnswerInput {
    GInputStream parent;
    std::shared_ptr<gantry::AnswerStream>* stream;
    // Bytes this piece may still hand out. It starts at the limit and drops by each completed
    // read's count.
    std::size_t left;
    // Set once the piece has been read to its end; read by a close or a last unref on any thread.
    std::atomic<bool>* ended;
};

struct GantryAnswerInputClass {
    GInputStreamClass parent_class;
};

G_DEFINE_TYPE(GantryAnswerInput, gantry_answer_input, G_TYPE_INPUT_STREAM)

GantryAnswerInput* self_of(GInputStream* input) { return reinterpret_cast<GantryAnswerInput*>(input); }

// Cancels the shared stream, not just this piece, when the reader stops before the end.
void drop_unless_ended(GantryAnswerInput* self) {
    if (!self->ended->load()) self->stream->get()->cancel();
}

// Reads complete from the writer's side as bytes arrive, with no thread waiting for them.
void answer_input_read_async(GInputStream* input, void* buffer, gsize count, int, GCancellable* cancellable,
                             GAsyncReadyCallback callback, gpointer data) {
    GTask* task = g_task_new(input, cancellable, callback, data);
    GantryAnswerInput* self = self_of(input);
    // With nothing left, the read returns 0, the end-of-stream count, at once without touching the
    // stream.
    if (self->left == 0) {
        self->ended->store(true);
        g_task_return_int(task, 0);
        g_object_unref(task);
        return;
    }
    // For example, a count of 4096 with 100 left asks for 100 bytes, so the piece never goes past
    // its limit.
    self->stream->get()->read(static_cast<char*>(buffer), std::min<std::size_t>(count, self->left),
                              [task, self](std::size_t n) {
                                  // A cancelled task finishes with the cancellation error, and n
                                  // is not taken off left.
                                  if (g_task_return_error_if_cancelled(task)) {
                                      g_object_unref(task);
                                      return;
                                  }
                                  // The task holds the stream, so `self` is alive until it is let go.
                                  self->left -= n;
                                  if (n == 0) self->ended->store(true);
                                  g_task_return_int(task, static_cast<gssize>(n));
                                  g_object_unref(task);
                              });
}

// Returns the count the task finished with, or -1 with error set when it finished with an error.
gssize answer_input_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
    return g_task_propagate_int(G_TASK(result), error);
}

// A blocking read is not offered: the engine reads asynchronously.
gssize answer_input_read(GInputStream*, void*, gsize, GCancellable*, GError** error) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "the answer is read asynchronously");
    return -1;
}

gboolean answer_input_close(GInputStream* input, GCancellable*, GError**) {
    drop_unless_ended(self_of(input));
    return TRUE;
}

void answer_input_finalize(GObject* object) {
    auto* self = reinterpret_cast<GantryAnswerInput*>(object);
    drop_unless_ended(self);
    delete self->stream;
    delete self->ended;
    G_OBJECT_CLASS(gantry_answer_input_parent_class)->finalize(object);
}

void gantry_answer_input_class_init(GantryAnswerInputClass* klass) {
    // Only the async pair is usable; read_fn always fails, so synchronous callers get
    // G_IO_ERROR_NOT_SUPPORTED.
    G_OBJECT_CLASS(klass)->finalize = answer_input_finalize;
    G_INPUT_STREAM_CLASS(klass)->read_fn = answer_input_read;
    G_INPUT_STREAM_CLASS(klass)->read_async = answer_input_read_async;
    G_INPUT_STREAM_CLASS(klass)->read_finish = answer_input_read_finish;
    G_INPUT_STREAM_CLASS(klass)->close_fn = answer_input_close;
}

// Fields start empty; answer_input_new fills them right after g_object_new.
void gantry_answer_input_init(GantryAnswerInput* self) {
    self->stream = nullptr;
    self->left = 0;
    self->ended = nullptr;
}

}  // namespace

namespace gantry::gtk {

GInputStream* answer_input_new(std::shared_ptr<AnswerStream> stream, std::size_t limit) {
    auto* input = static_cast<GantryAnswerInput*>(g_object_new(gantry_answer_input_get_type(), nullptr));
    input->stream = new std::shared_ptr<AnswerStream>(std::move(stream));
    input->left = limit;
    // The flag starts false and becomes true only from read_async.
    input->ended = new std::atomic<bool>(false);
    return G_INPUT_STREAM(input);
}

}  // namespace gantry::gtk
