/*
 * Holds accepted connections until each one delivers its first line. add registers a socket with
 * the shared poller under a fresh key and gives it a deadline. read drains whatever the socket has
 * for the key the poller reported. expire_overdue drops entries that are due and returns the
 * poller's next timeout. An entry leaves either through finish, which hands out its socket and the
 * line up to and including the first line feed (or all bytes received when the peer closed), or
 * through drop, which discards it. Both exits remove the socket from the poller.
 */
#include "services/waiting_connections.h"

#include <algorithm>

#include "platform/loopback_socket.h"

namespace lirva::services {

WaitingConnections::WaitingConnections(platform::EventPoller& poller, WaitingLimits limits)
    : poller_(poller), limits_(limits) {}

void WaitingConnections::add(platform::UniqueFd socket) {
    // At capacity, the entry at begin is dropped to make room for the new one.
    if (waiting_.size() >= limits_.capacity) drop(waiting_.begin());
    std::uint64_t key = next_key_++;
    if (!poller_.add(socket.get(), key)) return;
    waiting_.emplace(key, Waiting{std::move(socket), std::string(), Clock::now() + limits_.deadline});
}

std::optional<ConnectionJob> WaitingConnections::read(std::uint64_t key) {
    auto it = waiting_.find(key);
    if (it == waiting_.end()) return std::nullopt;
    std::string& line = it->second.line;
    char buffer[8192];
    for (;;) {
        // Between reads the line stays shorter than max_line, so room is never zero. With max_line
        // 8192 and 8000 bytes held, at most 192 more bytes are requested.
        std::size_t room = std::min(sizeof buffer, limits_.max_line - line.size());
        auto received = platform::receive_available(it->second.socket.get(), std::span(buffer, room));
        if (!received) {
            drop(it);
            return std::nullopt;
        }
        if (received->would_block) return std::nullopt;
        if (received->bytes == 0) return finish(it, line.size());
        std::size_t before = line.size();
        line.append(buffer, received->bytes);
        std::size_t feed = line.find('\n', before);
        if (feed != std::string::npos) return finish(it, feed + 1);
        if (line.size() >= limits_.max_line) {
            drop(it);
            return std::nullopt;
        }
    }
}

int WaitingConnections::expire_overdue() {
    auto now = Clock::now();
    while (!waiting_.empty() && waiting_.begin()->second.deadline <= now) drop(waiting_.begin());
    // Returns -1 when nothing waits, and otherwise the milliseconds until the deadline of the
    // entry at begin.
    if (waiting_.empty()) return -1;
    // Rounding up keeps a deadline that is 0.4 ms away from becoming a zero timeout.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(waiting_.begin()->second.deadline - now);
    return static_cast<int>(left.count());
}

std::optional<ConnectionJob> WaitingConnections::finish(Map::iterator it, std::size_t line_length) {
    poller_.remove(it->second.socket.get());
    // Bytes after the line (headers, a body) are never looked at.
    it->second.line.resize(line_length);
    ConnectionJob job{std::move(it->second.socket), std::move(it->second.line)};
    waiting_.erase(it);
    return job;
}

void WaitingConnections::drop(Map::iterator it) {
    poller_.remove(it->second.socket.get());
    waiting_.erase(it);
}

}  // namespace lirva::services
