#pragma once
// Waits on many descriptors at once for incoming data, and a wake-up that another thread can raise.
#include <cstdint>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace lirva::platform {

class EventPoller {
  public:
    static base::Result<EventPoller> create();

    // Watches fd for readability (and hang-up); `key` comes back from wait().
    base::Result<void> add(int fd, std::uint64_t key);
    void remove(int fd);

    // Keys of the descriptors that are ready; waits up to timeout_ms (-1: no limit). Empty on timeout.
    std::vector<std::uint64_t> wait(int timeout_ms);

  private:
    explicit EventPoller(base::UniqueFd fd) : fd_(std::move(fd)) {}
    base::UniqueFd fd_;
};

// A flag another thread raises to wake a poller; it stays raised.
class WakeSignal {
  public:
    static base::Result<WakeSignal> create();
    int fd() const { return fd_.get(); }
    void raise();

  private:
    explicit WakeSignal(base::UniqueFd fd) : fd_(std::move(fd)) {}
    base::UniqueFd fd_;
};

}  // namespace lirva::platform
