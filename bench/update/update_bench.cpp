// Download and verification of a 256 MiB signed Debian package by the update module, against curl
// fetching the same file and minisign -V checking it, from one nginx over TLS on loopback. Prints the
// time ratio and the growth of the shell's resident memory during its download.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "gantry/updater/updater.h"
#include "temp_root.h"
#include "tls_file_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 256 MiB, that is 268,435,456 bytes; write_package writes exactly this many, the header included.
constexpr std::size_t kPackageSize = 256u << 20;
// Each side is timed three times, and median then takes the second smallest of the three.
constexpr int kRounds = 3;
// Given to the updater as the argument for its restart; when main sees it as argv[1], it returns
// at once.
constexpr const char* kRestarted = "--update-bench-restarted";

void run(const std::string& command) {
    // Output and input are detached so the tools print nothing into the report; any non-zero
    // status throws, and main then exits with 1.
    if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string base64_file(const fs::path& path) {
    // With -w0 the base64 text comes out as one line, with no line breaks.
    FILE* pipe = ::popen(("base64 -w0 " + quoted(path)).c_str(), "r");
    std::string out;
    char buffer[4096];
    // Reads until fread returns 0 at the end of the pipe.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// A file that starts as a Debian package does, the rest random so that nothing compresses it.
void write_package(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    const std::string head = "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n";
    out << head;
    // A fixed seed, so each run writes the same bytes.
    std::mt19937_64 random(42);
    // 2^17 words of 8 bytes each: a 1 MiB block per pass.
    std::vector<std::uint64_t> block(1 << 17);
    for (std::size_t written = head.size(); written < kPackageSize;) {
        for (auto& word : block) word = random();
        // The count starts at the header size, so the last pass writes only the remainder and the
        // file ends at exactly kPackageSize.
        const std::size_t n = std::min(block.size() * 8, kPackageSize - written);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        written += n;
    }
}

// Resident memory in KiB from /proc/self/status: "VmRSS" now, or "VmHWM", the peak since the last reset.
long status_kib(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    // -1 when the field is absent.
    return -1;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // For an even count this takes the upper middle.
    return v[v.size() / 2];
}

struct ShellRun {
    double seconds;
    double growth_mib;
};

ShellRun shell_download(const gantry::updater::Updater& updater, const gantry::updater::Update& update) {
    reset_peak();
    const long before = status_kib("VmRSS");
    const auto start = Clock::now();
    auto installed = updater.download_and_install(update);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!installed) throw std::runtime_error("shell download failed: " + installed.error().message);
    return {seconds, (status_kib("VmHWM") - before) / 1024.0};
}

// curl and minisign run as one command joined by &&, so verification runs only after a successful
// download. The file is removed afterwards, so every round downloads afresh.
double baseline_download(const TlsFileServer& server, const fs::path& folder, const fs::path& pub,
                         const fs::path& sig) {
    const auto out = folder / "curl-download.deb";
    const auto start = Clock::now();
    run("curl -sS --fail --cacert " + quoted(server.certificate()) + " -o " + quoted(out) + " " +
        server.url("/lirva_2.13.0_amd64.deb") + " && minisign -V -q -p " + quoted(pub) + " -m " +
        quoted(out) + " -x " + quoted(sig));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove(out);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    // The hand-over starts this program again once it has ended; that run has nothing to do.
    if (argc > 1 && std::string(argv[1]) == kRestarted) return 0;
    // Any other first argument names the nginx binary.
    const std::string nginx = argc > 1 ? argv[1] : "/usr/sbin/nginx";
    try {
        TempRoot temp;
        const auto served = temp.path / "served", downloads = temp.path / "downloads";
        fs::create_directories(served);
        fs::create_directories(downloads);
        ::setenv("TMPDIR", downloads.c_str(), 1);
        const auto package = served / "lirva_2.13.0_amd64.deb";
        write_package(package);
        const auto pub = temp.path / "key.pub", sec = temp.path / "key.sec",
                   sig = temp.path / "package.minisig";
        // A new key pair is made for each run, with no password (-W), so signing needs no input.
        run("minisign -G -W -f -p " + quoted(pub) + " -s " + quoted(sec));
        run("minisign -S -s " + quoted(sec) + " -m " + quoted(package) + " -x " + quoted(sig));
        // The server starts only after the package and its signature exist.
        TlsFileServer server(nginx, served, temp.path / "nginx");

        gantry::updater::UpdaterSettings settings;
        settings.endpoints = {server.url("/latest.json")};
        settings.pubkey = base64_file(pub);
        auto updater = gantry::updater::Updater::build(
            settings, {*gantry::Version::parse("2.12.1151"), {kRestarted}, ""},
            {server.certificate(), "/bin/true"}, [] {});
        if (!updater) throw std::runtime_error(updater.error().message);
        const gantry::updater::Update update{"2.13.0", std::nullopt, std::nullopt,
                                             server.url("/lirva_2.13.0_amd64.deb"), base64_file(sig)};

        // Warm the page cache and the server before timing either side.
        baseline_download(server, temp.path, pub, sig);
        std::vector<double> shell, baseline, growth;
        for (int round = 0; round < kRounds; ++round) {
            const auto r = shell_download(*updater, update);
            shell.push_back(r.seconds);
            growth.push_back(r.growth_mib);
            // The two sides take turns within each round, so both meet the same machine state.
            baseline.push_back(baseline_download(server, temp.path, pub, sig));
        }
        const double s = median(shell), b = median(baseline);
        std::printf(
            "update download + verification of a 256 MiB signed package over TLS on loopback (median of "
            "%d)\n",
            kRounds);
        std::printf("  shell (update module)      %.3f s\n", s);
        std::printf("  curl + minisign -V         %.3f s\n", b);
        // A ratio above 1 means the update module was slower than curl with minisign.
        std::printf("  ratio shell / baseline     %.2fx (target within 1.1x)\n", s / b);
        std::printf(
            "  shell resident memory growth during the download: %.1f MiB (largest %.1f MiB; target under 32 "
            "MiB)\n",
            median(growth), *std::max_element(growth.begin(), growth.end()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "update_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
