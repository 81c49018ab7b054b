/*
 * Runs a tinyproxy child process for one test and stops it when the object is destroyed. The
 * constructor gets a loopback port from free_port and writes a configuration naming that port into
 * the folder. It then spawns the program with its output sent to a log file in the same folder,
 * and polls accepts until the port takes connections. log reads that file back. The destructor
 * sends SIGTERM and reaps the child by pid_.
 */
#include "tinyproxy_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/unique_fd.h"

namespace lirva::testing {
namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// tinyproxy cannot report a port of its own choosing, so one is taken from the system and released.
std::uint16_t free_port() {
    // Binding to port 0 lets the system pick a port, and getsockname reads back which one it
    // chose. The socket closes on return, which frees the port for tinyproxy.
    const base::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("no free loopback port");
    }
    return ntohs(address.sin_port);
}

bool accepts(std::uint16_t port) {
    const base::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = loopback(port);
    // A successful connect is the readiness signal; the probe socket is closed as soon as the
    // function returns.
    return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

std::optional<std::filesystem::path> TinyproxyProcess::program() {
    // The paths are tried in this order, and the first executable one wins.
    for (const char* candidate : {"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy"}) {
        if (::access(candidate, X_OK) == 0) return std::filesystem::path(candidate);
    }
    return std::nullopt;
}

TinyproxyProcess::TinyproxyProcess(const std::filesystem::path& program, const std::filesystem::path& folder)
    : log_path_(folder / "tinyproxy.log"), port_(free_port()) {
    const std::filesystem::path config = folder / "tinyproxy.conf";
    // The temporary ofstream is flushed and closed at the end of this statement, before the child
    // that reads the configuration is spawned.
    std::ofstream(config) << "Port " << port_
                          << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\nLogLevel Info\n";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout is opened on the log, truncating any earlier contents, and stderr is
    // made a copy of it, so both streams land in one file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const std::string program_text = program.string();
    const std::string config_text = config.string();
    // -d is tinyproxy's option to stay in the foreground, so pid_ keeps naming the running proxy
    // that the destructor stops.
    std::vector<char*> arguments = {const_cast<char*>(program_text.c_str()), const_cast<char*>("-d"),
                                    const_cast<char*>("-c"), const_cast<char*>(config_text.c_str()), nullptr};
    const int spawned =
        posix_spawn(&pid_, program_text.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("tinyproxy did not start");

    // A readiness wait, not a timing check: up to ten seconds for the listener to appear.
    for (int attempt = 0; attempt < 200 && !accepts(port_); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Checked once more after the loop, because the loop also ends after 200 failed attempts.
    if (!accepts(port_)) {
        const std::string output = log();
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("tinyproxy is not listening; its log:\n" + output);
    }
}

TinyproxyProcess::~TinyproxyProcess() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

std::string TinyproxyProcess::log() const {
    // Reads the whole log file as it stands at the moment of the call.
    std::ifstream in(log_path_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace lirva::testing
