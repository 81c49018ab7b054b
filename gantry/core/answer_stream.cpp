/*
 * Queues answer bytes from a writer for a reader, all under one mutex. write appends chunks, and
 * finish sets the closing JSON text. read parks one pending request, which wake completes once
 * bytes, an ending or a cancel are present. wait_for_room holds the writer back at 4 MiB queued,
 * and take calls it back at half that. ending is given out only after every queued byte has been
 * taken.
 */
#include "gantry/answer_stream.h"

#include <algorithm>
#include <utility>

#include "gantry/json_writer.h"

namespace gantry {
namespace {
// 4 MiB: the writer is asked to wait at this many queued bytes and is resumed at 2 MiB.
constexpr std::size_t kRoom = std::size_t{4} << 20;
}

bool AnswerStream::write(std::string_view bytes) {
    std::unique_lock lock(mutex_);
    if (cancelled_) return false;
    // Bytes written after the ending are dropped, yet the writer is told to go on.
    if (ending_ || bytes.empty()) return true;
    chunks_.emplace_back(bytes);
    queued_ += bytes.size();
    wake(lock);
    return true;
}

void AnswerStream::finish(bool resolved, std::string_view json, std::string_view bytes_field) {
    std::string ending =
        std::string("{\"resolved\":") + (resolved ? "true" : "false") +
        ",\"field\":" + (bytes_field.empty() ? "null" : json_text(nlohmann::json(std::string(bytes_field)))) +
        ",\"value\":";
    ending += json;
    ending += '}';
    std::unique_lock lock(mutex_);
    // Only the first finish counts.
    if (ending_) return;
    ending_ = std::move(ending);
    // A pending resume is dropped without being called.
    resume_ = nullptr;
    wake(lock);
}

bool AnswerStream::finished() const {
    std::lock_guard lock(mutex_);
    return ending_.has_value();
}

bool AnswerStream::wait_for_room(std::function<void()> resume) {
    std::lock_guard lock(mutex_);
    if (cancelled_ || ending_ || queued_ < kRoom) return true;
    resume_ = std::move(resume);
    return false;
}

void AnswerStream::read(char* into, std::size_t size, std::function<void(std::size_t)> done) {
    std::unique_lock lock(mutex_);
    // Only one read may wait at a time; a second one is answered at once with 0 bytes.
    if (waiting_) {
        lock.unlock();
        done(0);
        return;
    }
    waiting_ = Waiting{into, size, std::move(done)};
    wake(lock);
}

void AnswerStream::when_ready(std::function<void()> ready) {
    read(nullptr, 0, [ready = std::move(ready)](std::size_t) { ready(); });
}

bool AnswerStream::has_bytes() const {
    std::lock_guard lock(mutex_);
    return queued_ != 0;
}

std::optional<std::string> AnswerStream::ending() const {
    std::lock_guard lock(mutex_);
    if (cancelled_ || queued_ != 0) return std::nullopt;
    return ending_;
}

void AnswerStream::cancel() {
    std::unique_lock lock(mutex_);
    cancelled_ = true;
    chunks_.clear();
    queued_ = 0;
    // The writer waits no longer; it hears that nobody reads from its next write. Run under the lock
    // so that once the answer has ended no resume can still be on its way.
    if (resume_) std::exchange(resume_, nullptr)();
    wake(lock);
}

void AnswerStream::wake(std::unique_lock<std::mutex>& lock) {
    if (!waiting_ || (!cancelled_ && chunks_.empty() && !ending_)) return;
    Waiting waiting = std::move(*waiting_);
    waiting_.reset();
    const std::size_t n = cancelled_ ? 0 : take(waiting.into, waiting.size);
    // done runs after unlocking, so it may call back into the stream without deadlocking on
    // mutex_.
    lock.unlock();
    waiting.done(n);
}

std::size_t AnswerStream::take(char* into, std::size_t size) {
    // As much as is here, so that the reader comes back less often.
    std::size_t n = 0;
    while (n < size && !chunks_.empty()) {
        const std::string& first = chunks_.front();
        const std::size_t part = std::min(size - n, first.size() - offset_);
        std::copy_n(first.data() + offset_, part, into + n);
        n += part;
        offset_ += part;
        if (offset_ == first.size()) {
            chunks_.pop_front();
            offset_ = 0;
        }
    }
    queued_ -= n;
    // For example, with 4 MiB queued, the writer resumes once takes bring the queue to 2 MiB or
    // less.
    if (resume_ && queued_ <= kRoom / 2) std::exchange(resume_, nullptr)();
    return n;
}

}  // namespace gantry
