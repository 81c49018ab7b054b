/*
 * A loopback HTTP/1.1 load client. fetch_once sends one request on a fresh connection, reads until
 * the server closes, and decides whether the answer was a complete 200. run_load shares a fixed
 * number of such fetches among threads through an atomic ticket counter and adds up their results.
 */
#include "load_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/unique_fd.h"

namespace lirva::bench {

namespace {

constexpr std::size_t kMostHeader = 16 * 1024;

// The Content-Length of a 200 answer's header; nothing for any other status or a header without one.
std::optional<std::uint64_t> ok_length(std::string header) {
    // rfind at position 0 is a prefix test; any status but 200, or another protocol version, gives
    // nothing.
    if (header.rfind("HTTP/1.1 200 ", 0) != 0) return std::nullopt;
    // Lowercased so the field name matches in any case; the leading "\r\n" in field anchors it to
    // the start of a header line.
    std::transform(header.begin(), header.end(), header.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string field = "\r\ncontent-length:";
    std::size_t at = header.find(field);
    if (at == std::string::npos) return std::nullopt;
    char* end = nullptr;
    const char* digits = header.c_str() + at + field.size();
    // strtoull skips the blank after the colon, so "Content-Length: 42" gives 42; no digits leave
    // end at digits.
    std::uint64_t length = std::strtoull(digits, &end, 10);
    if (end == digits) return std::nullopt;
    return length;
}

}  // namespace

Fetched fetch_once(std::uint16_t port, const std::string& request) {
    Fetched fetched;
    base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect or short send returns the Fetched untouched, with nothing read.
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fetched;
    if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
        return fetched;
    constexpr std::size_t kBuffer = 256 * 1024;
    // One buffer per thread, allocated once and reused by every fetch on that thread.
    thread_local std::unique_ptr<char[]> buffer(new char[kBuffer]);
    std::string header;
    std::uint64_t body = 0;
    ssize_t got;
    // Reads until recv answers 0 for an orderly close or -1 for an error; only the former can
    // count as whole.
    while ((got = ::recv(fd.get(), buffer.get(), kBuffer, 0)) > 0) {
        fetched.bytes += static_cast<std::uint64_t>(got);
        std::size_t taken = 0;
        if (header.find("\r\n\r\n") == std::string::npos) {
            if (header.size() >= kMostHeader) continue;  // no header: never whole
            std::size_t before = header.size();
            // At most kMostHeader bytes of this chunk are kept, enough to find a header that ends
            // within it.
            header.append(buffer.get(), std::min<std::size_t>(static_cast<std::size_t>(got), kMostHeader));
            std::size_t end = header.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            header.resize(end + 4);
            // The bytes of this chunk that were header: with 10 held before and a 100-byte chunk
            // whose terminator ends header at 40, taken is 30 and body gains 70.
            taken = header.size() - before;
        }
        body += static_cast<std::uint64_t>(got) - taken;
    }
    auto length = ok_length(header);
    // Whole needs a clean close, a 200 with a Content-Length, and a body of exactly that many
    // bytes.
    fetched.whole = got == 0 && length && *length == body;
    return fetched;
}

LoadResult run_load(std::uint16_t port, const std::vector<std::string>& requests, int clients,
                    std::uint64_t total) {
    // next hands each thread one index per fetch_add, so exactly total fetches run across all
    // threads.
    std::atomic<std::uint64_t> next{0}, whole{0}, bytes{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            std::uint64_t my_whole = 0, my_bytes = 0;
            for (std::uint64_t i; (i = next.fetch_add(1)) < total;) {
                // The index wraps over requests, so 20,000 fetches over 1000 requests use each one
                // 20 times.
                Fetched fetched = fetch_once(port, requests[i % requests.size()]);
                if (!fetched.whole) continue;
                ++my_whole;
                my_bytes += fetched.bytes;
            }
            // Each thread keeps its own sums and adds them once at the end, so the shared atomics
            // are touched once per thread rather than once per fetch.
            whole += my_whole;
            bytes += my_bytes;
        });
    for (auto& thread : threads) thread.join();
    // Elapsed time covers thread start and join as well as the fetches.
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return LoadResult{whole.load(), bytes.load(), total, elapsed.count()};
}

}  // namespace lirva::bench
