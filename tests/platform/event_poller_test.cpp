#include "platform/event_poller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace lirva::platform {
namespace {

TEST(EventPoller, ReportsReadyKeysAndTimesOut) {
    auto poller = EventPoller::create();
    ASSERT_TRUE(poller);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    base::UniqueFd read_end(fds[0]), write_end(fds[1]);
    ASSERT_TRUE(poller->add(read_end.get(), 7));
    EXPECT_TRUE(poller->wait(0).empty());
    ASSERT_EQ(::write(write_end.get(), "x", 1), 1);
    EXPECT_EQ(poller->wait(10'000), std::vector<std::uint64_t>{7});
    poller->remove(read_end.get());
    EXPECT_TRUE(poller->wait(0).empty());
}

TEST(WakeSignal, WakesAWaitingPollerFromAnotherThreadAndStaysRaised) {
    auto poller = EventPoller::create();
    auto wake = WakeSignal::create();
    ASSERT_TRUE(poller && wake);
    ASSERT_TRUE(poller->add(wake->fd(), 3));
    std::thread raiser([&] { wake->raise(); });
    EXPECT_EQ(poller->wait(10'000), std::vector<std::uint64_t>{3});
    raiser.join();
    EXPECT_EQ(poller->wait(0), std::vector<std::uint64_t>{3});
}

}  // namespace
}  // namespace lirva::platform
