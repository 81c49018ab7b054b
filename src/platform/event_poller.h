#pragma once
// Waits on many sockets at once for incoming data, and a wake-up that another thread can raise.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/result.h"
#include "platform/system_handle.h"

namespace lirva::platform {

// A flag another thread raises to wake a poller; it stays raised.
class WakeSignal {
  public:
    static base::Result<WakeSignal> create();
    void raise();

  private:
    friend class EventPoller;
    WakeSignal(Socket watched, Socket raiser) : watched_(std::move(watched)), raiser_(std::move(raiser)) {}
    // A connected pair: raising writes a byte into one end that is never read from the other.
    Socket watched_;
    Socket raiser_;
};

class EventPoller {
  public:
    static base::Result<EventPoller> create();
    EventPoller(EventPoller&&) noexcept;
    EventPoller& operator=(EventPoller&&) noexcept;
    ~EventPoller();

    // Watches the socket for readability (and hang-up); `key` comes back from wait().
    base::Result<void> add(const Socket& socket, std::uint64_t key);
    base::Result<void> add(const WakeSignal& signal, std::uint64_t key) { return add(signal.watched_, key); }
    void remove(const Socket& socket);

    // Keys of the sockets that are ready; waits up to timeout_ms (-1: no limit). Empty on timeout.
    std::vector<std::uint64_t> wait(int timeout_ms);

  private:
    // For descriptors of other kinds on Linux, such as the folder watcher's (descriptor_linux.h).
    friend base::Result<void> watch_descriptor(EventPoller& poller, base::NativeHandle fd, std::uint64_t key);
    struct State;
    explicit EventPoller(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace lirva::platform
