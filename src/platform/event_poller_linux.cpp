#include <errno.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/event_poller.h"
#include "base/system_error.h"

namespace lirva::platform {
namespace {

constexpr int kEventsPerWait = 256;

}  // namespace

base::Result<EventPoller> EventPoller::create() {
    base::UniqueFd fd(::epoll_create1(EPOLL_CLOEXEC));
    if (!fd) return base::system_failure(errno);
    return EventPoller(std::move(fd));
}

base::Result<void> EventPoller::add(int fd, std::uint64_t key) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = key;
    if (::epoll_ctl(fd_.get(), EPOLL_CTL_ADD, fd, &event) != 0) return base::system_failure(errno);
    return {};
}

void EventPoller::remove(int fd) { ::epoll_ctl(fd_.get(), EPOLL_CTL_DEL, fd, nullptr); }

std::vector<std::uint64_t> EventPoller::wait(int timeout_ms) {
    epoll_event events[kEventsPerWait];
    int count = ::epoll_wait(fd_.get(), events, kEventsPerWait, timeout_ms);
    std::vector<std::uint64_t> keys;
    for (int i = 0; i < count; ++i) keys.push_back(events[i].data.u64);
    return keys;
}

base::Result<WakeSignal> WakeSignal::create() {
    base::UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd) return base::system_failure(errno);
    return WakeSignal(std::move(fd));
}

void WakeSignal::raise() {
    // Never read back: the counter stays non-zero, so every later wait sees it too.
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(fd_.get(), &one, sizeof one);
}

}  // namespace lirva::platform
