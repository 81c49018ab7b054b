#include "load_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include "base/unique_fd.h"

namespace lirva::bench {

std::uint64_t fetch_once(std::uint16_t port, const std::string& request) {
    base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
    if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
        return 0;
    constexpr std::size_t kBuffer = 256 * 1024;
    thread_local std::unique_ptr<char[]> buffer(new char[kBuffer]);
    std::uint64_t total = 0;
    for (ssize_t got; (got = ::recv(fd.get(), buffer.get(), kBuffer, 0)) > 0;)
        total += static_cast<std::uint64_t>(got);
    return total;
}

LoadResult run_load(std::uint16_t port, const std::vector<std::string>& requests, int clients,
                    std::uint64_t total) {
    std::atomic<std::uint64_t> next{0}, bytes{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            std::uint64_t mine = 0;
            for (std::uint64_t i; (i = next.fetch_add(1)) < total;)
                mine += fetch_once(port, requests[i % requests.size()]);
            bytes += mine;
        });
    for (auto& thread : threads) thread.join();
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return LoadResult{total, bytes.load(), elapsed.count()};
}

}  // namespace lirva::bench
