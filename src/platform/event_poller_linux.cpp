/*
 * Implements the poller with one epoll instance and the wake signal with a non-blocking Unix
 * socket pair. add and watch_descriptor register a descriptor for input and peer hang-up under the
 * caller's key, and wait returns the keys epoll reports. The registration is level-triggered, so a
 * wake byte that is never read is reported again on every later wait.
 */
#include <errno.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include "base/system_error.h"
#include "base/unique_fd.h"
#include "platform/descriptor_linux.h"
#include "platform/event_poller.h"

namespace lirva::platform {
namespace {

// At most this many keys per wait; ready descriptors beyond it are reported by the next wait.
constexpr int kEventsPerWait = 256;

}  // namespace

base::Result<WakeSignal> WakeSignal::create() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        return base::system_failure(errno);
    return WakeSignal(adopt_descriptor<Socket>(pair[0]), adopt_descriptor<Socket>(pair[1]));
}

void WakeSignal::raise() {
    // A full buffer means it is raised already.
    char one = 1;
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and MSG_DONTWAIT returns at once when
    // the buffer is full.
    [[maybe_unused]] ssize_t written = ::send(descriptor(raiser_), &one, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

struct EventPoller::State {
    base::UniqueFd epoll;
};

EventPoller::EventPoller(std::unique_ptr<State> state) : state_(std::move(state)) {}
EventPoller::EventPoller(EventPoller&&) noexcept = default;
EventPoller& EventPoller::operator=(EventPoller&&) noexcept = default;
EventPoller::~EventPoller() = default;

base::Result<EventPoller> EventPoller::create() {
    base::UniqueFd fd(::epoll_create1(EPOLL_CLOEXEC));
    if (!fd) return base::system_failure(errno);
    return EventPoller(std::make_unique<State>(State{std::move(fd)}));
}

base::Result<void> watch_descriptor(EventPoller& poller, base::NativeHandle fd, std::uint64_t key) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = key;
    // Adding a descriptor that is already registered fails with EEXIST, which comes back as a
    // failure.
    if (::epoll_ctl(poller.state_->epoll.get(), EPOLL_CTL_ADD, static_cast<int>(fd), &event) != 0)
        return base::system_failure(errno);
    return {};
}

base::Result<void> EventPoller::add(const Socket& socket, std::uint64_t key) {
    return watch_descriptor(*this, socket.native(), key);
}

void EventPoller::remove(const Socket& socket) {
    ::epoll_ctl(state_->epoll.get(), EPOLL_CTL_DEL, descriptor(socket), nullptr);
}

std::vector<std::uint64_t> EventPoller::wait(int timeout_ms) {
    epoll_event events[kEventsPerWait];
    // On an error, EINTR included, count is -1 and the loop adds nothing, so the caller gets the
    // same empty result as for a timeout.
    int count = ::epoll_wait(state_->epoll.get(), events, kEventsPerWait, timeout_ms);
    std::vector<std::uint64_t> keys;
    for (int i = 0; i < count; ++i) keys.push_back(events[i].data.u64);
    return keys;
}

}  // namespace lirva::platform
