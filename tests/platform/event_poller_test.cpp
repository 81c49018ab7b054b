/*
 * Checks EventPoller and WakeSignal. A poller answers the key given with each registered source
 * that has become ready, and an empty list when the wait times out; a removed source is no longer
 * reported. A listener with a pending connection and a socket whose peer has closed both count as
 * ready. A WakeSignal raised from another thread wakes a waiting poller and stays raised for later
 * waits.
 */
#include "platform/event_poller.h"

#include <gtest/gtest.h>

#include <thread>

#include "connected_sockets.h"

namespace lirva::platform {
namespace {

TEST(EventPoller, ReportsReadyKeysAndTimesOut) {
    auto poller = EventPoller::create();
    ASSERT_TRUE(poller);
    auto sockets = lirva::testing::connect_sockets();
    ASSERT_TRUE(sockets.server);
    ASSERT_TRUE(poller->add(sockets.server, 7));
    // Nothing has been sent yet, so a zero timeout must return at once with nothing.
    EXPECT_TRUE(poller->wait(0).empty());
    ASSERT_TRUE(send_all(sockets.client, "x"));
    // Key 7 is the one passed to add for the server socket.
    EXPECT_EQ(poller->wait(10'000), std::vector<std::uint64_t>{7});
    poller->remove(sockets.server);
    // The byte is still unread, yet a removed socket is no longer reported.
    EXPECT_TRUE(poller->wait(0).empty());
}

TEST(EventPoller, ReportsAPendingConnectionAndAClosedPeer) {
    auto poller = EventPoller::create();
    ASSERT_TRUE(poller);
    auto sockets = lirva::testing::connect_sockets();
    ASSERT_TRUE(sockets.server);
    ASSERT_TRUE(poller->add(sockets.listener, 1));
    ASSERT_TRUE(poller->add(sockets.server, 2));
    auto second = connect_loopback(*bound_port(sockets.listener));
    ASSERT_TRUE(second);
    // Only the listener is ready: the server has received no data.
    EXPECT_EQ(poller->wait(10'000), std::vector<std::uint64_t>{1});
    // Resetting the client socket closes that end of the connection.
    sockets.client.reset();
    auto after_close = poller->wait(10'000);
    // find is used instead of equality because the listener may still be reported too, since its
    // second connection was never accepted.
    EXPECT_NE(std::find(after_close.begin(), after_close.end(), 2u), after_close.end());
}

TEST(WakeSignal, WakesAWaitingPollerFromAnotherThreadAndStaysRaised) {
    auto poller = EventPoller::create();
    auto wake = WakeSignal::create();
    ASSERT_TRUE(poller && wake);
    ASSERT_TRUE(poller->add(*wake, 3));
    EXPECT_TRUE(poller->wait(0).empty());
    std::thread raiser([&] { wake->raise(); });
    EXPECT_EQ(poller->wait(10'000), std::vector<std::uint64_t>{3});
    raiser.join();
    // Nothing lowers the signal after the wait, so a zero-timeout wait still reports it.
    EXPECT_EQ(poller->wait(0), std::vector<std::uint64_t>{3});
}

}  // namespace
}  // namespace lirva::platform
