#pragma once
// Accepted connections whose request line has not fully arrived. The listener reads them without
// blocking, so clients that never finish their line cost a buffer and a descriptor, not a thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/event_poller.h"
#include "services/loopback/connection_workers.h"

namespace lirva::services {

struct WaitingLimits {
    std::size_t max_line;                // bytes, line feed included
    std::chrono::milliseconds deadline;  // from acceptance to the complete line
    std::size_t capacity;                // connections waiting at once
    // An over-long line is handed over, cut and marked, for servers that answer it; else it is closed.
    bool hand_over_long_lines = false;
};

class WaitingConnections {
  public:
    // Keys handed to the poller start here; smaller keys are the caller's own.
    static constexpr std::uint64_t kFirstKey = 2;

    WaitingConnections(platform::EventPoller& poller, WaitingLimits limits);

    // Starts waiting for the connection's line, reading at once what has already arrived (answered
    // as by read()). When full, the connection waiting longest is closed.
    std::optional<ConnectionJob> add(platform::Socket socket);

    // Reads what has arrived for key. Answers the job once the line is complete (or the peer ended
    // its stream); a read error, or an over-long line unless handed over, closes the connection
    // without a reply.
    std::optional<ConnectionJob> read(std::uint64_t key);

    // Closes every connection whose deadline has passed; answers how long until the next one (-1: none).
    int expire_overdue();

  private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        platform::Socket socket;
        std::string line;
        Clock::time_point deadline;
        bool watched = false;  // registered with the poller
    };
    using Map = std::map<std::uint64_t, Waiting>;
    struct Progress {
        enum State { waiting, complete, too_long, failed } state;
        std::size_t line_length = 0;  // for complete and too_long
    };

    // Reads what has arrived for one connection.
    Progress pull(Map::iterator it);
    // Hands over a complete line, closes a failed connection, leaves a waiting one.
    std::optional<ConnectionJob> settle(Map::iterator it, Progress progress);
    std::optional<ConnectionJob> finish(Map::iterator it, std::size_t line_length, bool too_long = false);
    void drop(Map::iterator it);

    platform::EventPoller& poller_;
    const WaitingLimits limits_;
    // Keys grow with acceptance and every deadline is the same span after it, so the first entry is
    // always the oldest and the next to expire.
    Map waiting_;
    std::uint64_t next_key_ = kFirstKey;
};

}  // namespace lirva::services
