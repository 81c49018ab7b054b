#include "platform/loopback_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lirva::platform {
namespace {

base::UniqueFd connect_to(std::uint16_t port) {
    base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return base::UniqueFd();
    return fd;
}

base::UniqueFd accept_one(int listener) {
    pollfd waiting{listener, POLLIN, 0};
    ::poll(&waiting, 1, 10'000);
    auto accepted = accept_connection(listener);
    if (!accepted || !*accepted) return base::UniqueFd();
    return std::move(**accepted);
}

std::string read_to_end(int fd) {
    std::string all;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return got == 0 ? all : all + "<error>";
        all.append(buffer, static_cast<size_t>(got));
    }
}

TEST(LoopbackSocket, BindsAnyFreePortAndRefusesATakenOne) {
    auto first = listen_loopback(0);
    ASSERT_TRUE(first);
    auto port = bound_port(first->get());
    ASSERT_TRUE(port);
    EXPECT_NE(*port, 0);
    auto second = listen_loopback(*port);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "Address already in use (os error 98)");
}

TEST(LoopbackSocket, AcceptsWithoutWaitingAndReadsWhatHasArrived) {
    auto listener = listen_loopback(0);
    ASSERT_TRUE(listener);
    auto none = accept_connection(listener->get());
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    base::UniqueFd client = connect_to(*bound_port(listener->get()));
    ASSERT_TRUE(client);
    base::UniqueFd server = accept_one(listener->get());
    ASSERT_TRUE(server);
    char buffer[16];
    auto nothing = receive_available(server.get(), buffer);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->would_block);

    ASSERT_TRUE(send_all(client.get(), "hello"));
    pollfd readable{server.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 10'000), 1);
    auto got = receive_available(server.get(), buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(buffer, got->bytes), "hello");

    client.reset();
    ASSERT_EQ(::poll(&readable, 1, 10'000), 1);
    auto end = receive_available(server.get(), buffer);
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->would_block);
    EXPECT_EQ(end->bytes, 0u);
}

// The client sends far more than the server reads; a plain close would answer with a reset that can
// wipe the reply from the client's buffer before it is read.
TEST(LoopbackSocket, GracefulCloseKeepsTheReplyDespiteUnreadRequestBytes) {
    auto listener = listen_loopback(0);
    ASSERT_TRUE(listener);
    base::UniqueFd client = connect_to(*bound_port(listener->get()));
    base::UniqueFd server = accept_one(listener->get());
    ASSERT_TRUE(server);
    ASSERT_TRUE(send_all(client.get(), "GET / HTTP/1.1\r\n" + std::string(200'000, 'h')));
    const std::string reply(100'000, 'r');
    ASSERT_TRUE(set_send_stall(server.get(), std::chrono::seconds(10)));
    ASSERT_TRUE(send_all(server.get(), reply));
    // The client reads only once the server has finished, as a slow page would.
    close_gracefully(std::move(server), std::chrono::milliseconds(200));
    EXPECT_EQ(read_to_end(client.get()), reply);
}

TEST(LoopbackSocket, SendingToAClosedPeerFailsInsteadOfRaisingASignal) {
    block_broken_pipe_signal_in_this_thread();
    auto listener = listen_loopback(0);
    ASSERT_TRUE(listener);
    base::UniqueFd client = connect_to(*bound_port(listener->get()));
    base::UniqueFd server = accept_one(listener->get());
    client.reset();
    ASSERT_TRUE(set_send_stall(server.get(), std::chrono::seconds(10)));
    bool sent = true;
    for (int i = 0; i < 100 && sent; ++i) sent = send_all(server.get(), std::string(65536, 'x'));
    EXPECT_FALSE(sent);
}

}  // namespace
}  // namespace lirva::platform
