// Throughput of the shell's loopback file server against a stock nginx on the same machine, for one
// large file and for many small files, with the same client. Prints figures and ratios; never fails.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/panic.h"
#include "load_client.h"
#include "nginx_process.h"
#include "services/file_server/file_server.h"
#include "temp_root.h"

namespace {

using namespace lirva;

// 256 << 20 bytes, the 256 MiB the scenario name announces.
constexpr std::uint64_t kLargeSize = 256ull << 20;
constexpr int kSmallCount = 1000;
constexpr std::size_t kSmallSize = 16 * 1024;
// Both servers see the same client count, and nginx gets as many workers as there are clients.
constexpr int kClients = 4;
constexpr int kNginxWorkers = 4;
constexpr int kRounds = 5;
// Sixteen downloads of 256 MiB move 4 GiB per round to each server.
constexpr std::uint64_t kLargeDownloads = 16;
// Cycling 20,000 requests over 1000 files fetches each file 20 times per round.
constexpr std::uint64_t kSmallRequests = 20'000;

void write_random(const std::filesystem::path& file, std::uint64_t size, std::mt19937_64& random) {
    // 1 << 17 words of 8 bytes each make a 1 MiB block, refilled before each write; the last chunk
    // is cut to what is left.
    std::vector<std::uint64_t> block(1 << 17);
    std::ofstream out(file, std::ios::binary);
    for (std::uint64_t written = 0; written < size;) {
        for (auto& word : block) word = random();
        std::uint64_t chunk = std::min<std::uint64_t>(size - written, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(chunk));
        written += chunk;
    }
}

// The shell's server on a port of the system's choice, with the temp folder adopted.
class ShellServer {
  public:
    explicit ShellServer(const std::filesystem::path& root) {
        services::folder_adopt(root, adopted_);
        auto started =
            services::FileServer::start({0, "gantry://localhost", {}}, {{allow_, adopted_}, token_});
        // A failed start leaves server_ null, so port() answers 0 and every fetch to it fails to
        // connect.
        if (started) server_ = std::move(*started);
    }
    std::uint16_t port() const { return server_ ? server_->port() : 0; }
    std::string token() { return services::serve_token(token_); }

  private:
    services::PathList allow_;
    services::AdoptedRoot adopted_;
    services::TokenSlot token_;
    std::unique_ptr<services::FileServer> server_;  // last: stopped before the state it reads goes
};

// One request per connection: fetch_once opens a new socket for each, and the server's close marks
// the end of the answer.
std::string request(const std::string& token, const std::filesystem::path& file) {
    return "GET /lib?t=" + token + "&path=" + file.string() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

struct Scenario {
    const char* name;
    std::vector<std::string> requests;
    std::uint64_t total;
};

// Adds this run's rate to all and answers the highest so far, so after the last round compare
// holds the best of every round.
double best_rate(std::uint16_t port, const Scenario& scenario, bool bytes, std::vector<double>& all) {
    bench::LoadResult result = bench::run_load(port, scenario.requests, kClients, scenario.total);
    // A short answer or a non-200 is left out of both count and bytes, so the rate shrinks instead
    // of failing the bench.
    if (result.requests < result.attempted)
        std::printf("warning: only %llu of %llu answers on port %u were whole 200s\n",
                    static_cast<unsigned long long>(result.requests),
                    static_cast<unsigned long long>(result.attempted), port);
    // In bytes mode the rate is MiB/s: 4096 MiB in 2 seconds gives 2048; otherwise whole answers
    // per second.
    double rate = bytes ? result.bytes / result.seconds / (1 << 20) : result.requests / result.seconds;
    all.push_back(rate);
    return *std::max_element(all.begin(), all.end());
}

void compare(const Scenario& scenario, bool bytes, std::uint16_t shell_port, std::uint16_t nginx_port) {
    std::vector<double> shell, nginx;
    double shell_best = 0, nginx_best = 0;
    // Rounds alternate between the two servers instead of running all shell rounds first.
    for (int round = 0; round < kRounds; ++round) {
        shell_best = best_rate(shell_port, scenario, bytes, shell);
        nginx_best = best_rate(nginx_port, scenario, bytes, nginx);
    }
    const char* unit = bytes ? "MiB/s" : "req/s";
    std::printf("%-28s shell %10.1f %s   nginx %10.1f %s   ratio %.2f (target >= 0.90)\n", scenario.name,
                shell_best, unit, nginx_best, unit, shell_best / nginx_best);
    std::printf("%-28s rounds shell:", "");
    for (double r : shell) std::printf(" %.1f", r);
    std::printf("   nginx:");
    for (double r : nginx) std::printf(" %.1f", r);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string nginx_binary = argc > 1 ? argv[1] : "/usr/sbin/nginx";
    TempRoot temp;
    const auto library = temp.path / "library";
    std::filesystem::create_directories(library);
    // A fixed seed writes the same file contents on every run.
    std::mt19937_64 random(1151);
    write_random(library / "large.bin", kLargeSize, random);
    std::vector<std::filesystem::path> small;
    for (int i = 0; i < kSmallCount; ++i) {
        small.push_back(library / ("small-" + std::to_string(i) + ".epub"));
        write_random(small.back(), kSmallSize, random);
    }

    ShellServer shell(library);
    bench::NginxProcess nginx(nginx_binary, temp.path / "nginx", kNginxWorkers);
    // One token is taken before the requests are built and is reused in every request to both
    // servers.
    const std::string token = shell.token();

    Scenario large{"one large file (256 MiB)", {request(token, library / "large.bin")}, kLargeDownloads};
    Scenario many{"many small files (16 KiB)", {}, kSmallRequests};
    for (const auto& file : small) many.requests.push_back(request(token, file));

    // A single untimed fetch per server shows up front whether the large file arrives whole;
    // got.bytes includes the header, so anything short of kLargeSize is surely incomplete.
    for (const auto& [name, port] : {std::pair{"shell", shell.port()}, std::pair{"nginx", nginx.port()}}) {
        bench::Fetched got = bench::fetch_once(port, large.requests.front());
        if (!got.whole || got.bytes < kLargeSize)
            std::printf("warning: %s answered %llu bytes for the large file, not a whole 200\n", name,
                        static_cast<unsigned long long>(got.bytes));
    }
    std::printf("file server vs nginx: %d clients, nginx with %d workers, best of %d rounds\n", kClients,
                kNginxWorkers, kRounds);
    // The large file is measured in MiB/s and the small files in requests per second.
    compare(large, true, shell.port(), nginx.port());
    compare(many, false, shell.port(), nginx.port());
    return 0;
}
