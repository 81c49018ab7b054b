#pragma once
// The same HTTP client for both servers: one request per connection, the whole reply read and dropped.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace lirva::bench {

// Sends request to 127.0.0.1:port and reads until the server closes; answers the bytes received.
std::uint64_t fetch_once(std::uint16_t port, const std::string& request);

struct LoadResult {
    std::uint64_t requests = 0;
    std::uint64_t bytes = 0;
    double seconds = 0;
};

// `clients` threads send the requests round-robin (client i starts at request i) until `total`
// requests are done.
LoadResult run_load(std::uint16_t port, const std::vector<std::string>& requests, int clients,
                    std::uint64_t total);

}  // namespace lirva::bench
