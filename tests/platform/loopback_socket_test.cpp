#include "platform/loopback_socket.h"

#include <gtest/gtest.h>

#include <future>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#endif

#include "connected_sockets.h"

namespace lirva::platform {
namespace {

using lirva::testing::connect_sockets;
using lirva::testing::read_to_end;
using lirva::testing::wait_readable;

#ifdef _WIN32
constexpr int kAddressInUse = WSAEADDRINUSE;
#else
constexpr int kAddressInUse = EADDRINUSE;
#endif

TEST(LoopbackSocket, BindsAnyFreePortAndRefusesATakenOne) {
    auto first = listen_loopback(0);
    ASSERT_TRUE(first);
    auto port = bound_port(*first);
    ASSERT_TRUE(port);
    EXPECT_NE(*port, 0);
    auto second = listen_loopback(*port);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code, kAddressInUse);
}

TEST(LoopbackSocket, AcceptsWithoutWaitingAndReadsWhatHasArrived) {
    auto listener = listen_loopback(0);
    ASSERT_TRUE(listener);
    auto none = accept_connection(*listener);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    auto sockets = connect_sockets();
    ASSERT_TRUE(sockets.server);
    char buffer[16];
    auto nothing = receive_available(sockets.server, buffer);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->would_block);

    ASSERT_TRUE(send_all(sockets.client, "hello"));
    ASSERT_TRUE(wait_readable(sockets.server));
    auto got = receive_available(sockets.server, buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(buffer, got->bytes), "hello");

    sockets.client.reset();
    ASSERT_TRUE(wait_readable(sockets.server));
    auto end = receive_available(sockets.server, buffer);
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->would_block);
    EXPECT_EQ(end->bytes, 0u);
}

// The client sends far more than the server reads; a plain close would answer with a reset that can
// wipe the reply from the client's buffer before it is read.
TEST(LoopbackSocket, GracefulCloseKeepsTheReplyDespiteUnreadRequestBytes) {
    auto sockets = connect_sockets();
    ASSERT_TRUE(sockets.server);
    ASSERT_TRUE(send_all(sockets.client, "GET / HTTP/1.1\r\n" + std::string(200'000, 'h')));
    const std::string reply(100'000, 'r');
    ASSERT_TRUE(send_all(sockets.server, reply));
    // The client reads only once the server has finished, as a slow page would.
    close_gracefully(sockets.server, std::chrono::milliseconds(200));
    sockets.server.reset();
    EXPECT_EQ(read_to_end(sockets.client), reply);
}

// A client that never stops sending would hold a drain for the whole linger; the byte bound ends it.
TEST(LoopbackSocket, GracefulCloseDrainsNoMoreThanItsBound) {
    auto sockets = connect_sockets();
    ASSERT_TRUE(sockets.server);
    ASSERT_TRUE(send_all(sockets.client, "BAD\r\n" + std::string(200'000, 'j')));
    ASSERT_TRUE(send_all(sockets.server, "reply"));
    auto closed = std::async(std::launch::async,
                             [&] { close_gracefully(sockets.server, std::chrono::minutes(5), 8 * 1024); });
    EXPECT_EQ(closed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(LoopbackSocket, SendingToAClosedPeerFailsInsteadOfRaisingASignal) {
    block_broken_pipe_signal_in_this_thread();
    auto sockets = connect_sockets();
    ASSERT_TRUE(sockets.server);
    sockets.client.reset();
    bool sent = true;
    for (int i = 0; i < 100 && sent; ++i) sent = send_all(sockets.server, std::string(65536, 'x'));
    EXPECT_FALSE(sent);
}

}  // namespace
}  // namespace lirva::platform
