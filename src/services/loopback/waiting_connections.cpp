/*
 * Keeps accepted sockets in a map keyed by acceptance order until each has sent a full request
 * line. add and read pull what is available into the entry's line and settle it: a complete or
 * handed-over long line becomes a ConnectionJob and leaves the map, a failed read drops it, and a
 * waiting one stays, registered with the poller under its key. expire_overdue drops entries past
 * their deadline and answers the time until the next.
 */
#include "services/loopback/waiting_connections.h"

#include <algorithm>

#include "platform/loopback_socket.h"

namespace lirva::services {

WaitingConnections::WaitingConnections(platform::EventPoller& poller, WaitingLimits limits)
    : poller_(poller), limits_(limits) {}

std::optional<ConnectionJob> WaitingConnections::add(platform::Socket socket) {
    // When full, the first entry, being the oldest, is closed to make room, so capacity is never
    // exceeded.
    if (waiting_.size() >= limits_.capacity) drop(waiting_.begin());
    std::uint64_t key = next_key_++;
    auto it =
        waiting_.emplace(key, Waiting{std::move(socket), std::string(), Clock::now() + limits_.deadline})
            .first;
    // Most clients have sent their line by the time they are accepted; only the others are watched.
    if (auto job = settle(it, pull(it))) return job;
    // settle may have erased the entry after a failed read, so it is looked up again rather than
    // reused.
    it = waiting_.find(key);
    if (it == waiting_.end()) return std::nullopt;
    it->second.watched = poller_.add(it->second.socket, key).has_value();
    if (!it->second.watched) drop(it);
    return std::nullopt;
}

std::optional<ConnectionJob> WaitingConnections::read(std::uint64_t key) {
    auto it = waiting_.find(key);
    if (it == waiting_.end()) return std::nullopt;
    return settle(it, pull(it));
}

WaitingConnections::Progress WaitingConnections::pull(Map::iterator it) {
    std::string& line = it->second.line;
    char buffer[8192];
    for (;;) {
        // Room shrinks as the line grows: with max_line 100 and 95 bytes held, at most 5 are read,
        // so the line never passes max_line.
        std::size_t room = std::min(sizeof buffer, limits_.max_line - line.size());
        auto received = platform::receive_available(it->second.socket, std::span(buffer, room));
        if (!received) return {Progress::failed};
        if (received->would_block) return {Progress::waiting};
        // Zero bytes means the peer ended its stream: whatever arrived counts as the whole line,
        // even when empty.
        if (received->bytes == 0) return {Progress::complete, line.size()};
        std::size_t before = line.size();
        line.append(buffer, received->bytes);
        std::size_t feed = line.find('\n', before);
        if (feed != std::string::npos) return {Progress::complete, feed + 1};
        if (line.size() >= limits_.max_line)
            return {limits_.hand_over_long_lines ? Progress::too_long : Progress::failed, limits_.max_line};
    }
}

std::optional<ConnectionJob> WaitingConnections::settle(Map::iterator it, Progress progress) {
    if (progress.state == Progress::complete) return finish(it, progress.line_length);
    if (progress.state == Progress::too_long) return finish(it, progress.line_length, true);
    if (progress.state == Progress::failed) drop(it);
    return std::nullopt;
}

int WaitingConnections::expire_overdue() {
    auto now = Clock::now();
    while (!waiting_.empty() && waiting_.begin()->second.deadline <= now) drop(waiting_.begin());
    if (waiting_.empty()) return -1;
    // Rounded up, so 0.4 ms left gives 1, never 0 while a deadline is still ahead.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(waiting_.begin()->second.deadline - now);
    return static_cast<int>(left.count());
}

std::optional<ConnectionJob> WaitingConnections::finish(Map::iterator it, std::size_t line_length,
                                                        bool too_long) {
    if (it->second.watched) poller_.remove(it->second.socket);
    // Bytes after the line (headers, a body) are never looked at.
    it->second.line.resize(line_length);
    ConnectionJob job{std::move(it->second.socket), std::move(it->second.line), too_long};
    waiting_.erase(it);
    return job;
}

void WaitingConnections::drop(Map::iterator it) {
    if (it->second.watched) poller_.remove(it->second.socket);
    waiting_.erase(it);
}

}  // namespace lirva::services
