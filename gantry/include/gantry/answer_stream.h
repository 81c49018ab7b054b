#pragma once
// An answer that the page reads while it is written: bytes as they arrive, then the answer's JSON
// value and the name of the field the page fills with those bytes in base64. Large bodies travel so
// once, as bytes, and are never held whole in this process.
//
// The reader takes every byte, then the ending, `{"resolved":…,"field":…,"value":…}`, as a text of
// its own.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace gantry {

class AnswerStream {
  public:
    // Writer's side, from any thread. False once the reader is gone: the rest is not wanted.
    bool write(std::string_view bytes);
    // Ends the answer; `bytes_field` empty when the bytes written are to be dropped by the page.
    void finish(bool resolved, std::string_view json, std::string_view bytes_field);
    bool finished() const;
    // True while fewer bytes wait than the reader's share; otherwise false, and `resume` runs once
    // the reader has taken them down to half (or has gone), on the reader's thread. The writer
    // should wait, so that a fast source is not held here whole. Forgotten once the answer ends.
    bool wait_for_room(std::function<void()> resume);

    // Reader's side. `done` gets the count read (0 once every byte has been read and the answer has
    // ended, or once cancelled), at once when bytes are here, else on the writer's thread once they
    // come. One wait at a time, for a read or for `when_ready`: a second gets 0 at once.
    void read(char* into, std::size_t size, std::function<void(std::size_t)> done);
    // Runs `ready`, as a read would answer, once there are bytes, the answer has ended or the reader
    // has gone.
    void when_ready(std::function<void()> ready);
    bool has_bytes() const;
    // The ending, once every byte has been read; never after a cancel.
    std::optional<std::string> ending() const;
    // The reader is gone; a read under way returns.
    void cancel();

  private:
    std::size_t take(char* into, std::size_t size);  // under the lock
    // Runs the wait, if any, once there is something to answer it (after unlocking).
    void wake(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    struct Waiting {
        char* into;
        std::size_t size;
        std::function<void(std::size_t)> done;
    };
    std::optional<Waiting> waiting_;
    std::deque<std::string> chunks_;
    std::size_t offset_ = 0;  // into the first chunk
    std::size_t queued_ = 0;  // bytes not yet read
    std::function<void()> resume_;
    std::optional<std::string> ending_;  // set once the answer has ended
    bool cancelled_ = false;
};

}  // namespace gantry
