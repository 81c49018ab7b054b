#pragma once
// The same HTTP client for both servers: one request per connection, the whole reply read and dropped.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace lirva::bench {

struct Fetched {
    std::uint64_t bytes = 0;  // everything received, header included
    bool whole = false;       // a 200 answer whose body has exactly its Content-Length
};

// Sends request to 127.0.0.1:port and reads until the server closes.
Fetched fetch_once(std::uint16_t port, const std::string& request);

struct LoadResult {
    std::uint64_t requests = 0;  // whole 200 answers only: a refusal or a cut body counts for nothing
    std::uint64_t bytes = 0;     // received in those answers
    std::uint64_t attempted = 0;
    double seconds = 0;
};

// `clients` threads send the requests round-robin (client i starts at request i) until `total`
// requests are done.
LoadResult run_load(std::uint16_t port, const std::vector<std::string>& requests, int clients,
                    std::uint64_t total);

}  // namespace lirva::bench
