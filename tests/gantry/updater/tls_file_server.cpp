/*
 * Runs a stock nginx as a child process that serves one folder over TLS on a free loopback port.
 * Before nginx starts, the constructor makes a one-day self-signed certificate with the openssl
 * tool and writes a config under prefix. It then forks and execs nginx and polls until the port
 * accepts a connection. The destructor stops nginx with SIGQUIT and waits for it to end.
 */
#include "tls_file_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

// Binding to port 0 lets the system pick a free port, which getsockname reads back; the socket is
// then closed so that nginx can bind the port.
std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A connect only succeeds once nginx accepts on the port, so this tells when it is ready.
bool listening(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

}  // namespace

TlsFileServer::TlsFileServer(const std::string& nginx, const std::filesystem::path& root,
                             const std::filesystem::path& prefix, bool http2) {
    std::filesystem::create_directories(prefix / "logs");
    certificate_ = prefix / "cert.pem";
    access_log_ = prefix / "access.log";
    const auto key = prefix / "key.pem";
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key.string() + "' -out '" + certificate_.string() + "'");
    port_ = free_port();
    const auto conf = prefix / "nginx.conf";
    std::ofstream out(conf);
    // Under root, nginx workers would otherwise switch to another user; running them as root keeps
    // their access to the test's files.
    if (::geteuid() == 0) out << "user root root;\n";
    // With daemon off the forked child stays nginx's master process, so pid_ is the process the
    // destructor signals and waits for.
    out << "worker_processes 1;\ndaemon off;\n"
        << "pid " << (prefix / "nginx.pid").string() << ";\n"
        << "error_log " << (prefix / "error.log").string() << " error;\n"
        << "events { worker_connections 64; }\n"
        << "http {\n  log_format protocol '$server_protocol $status';\n"
        << "  access_log " << access_log_.string() << " protocol;\n"
        << "  sendfile on;\n  default_type application/octet-stream;\n"
        << "  server {\n    listen 127.0.0.1:" << port_ << (http2 ? " ssl http2;\n" : " ssl;\n")
        << "    ssl_certificate " << certificate_.string() << ";\n"
        << "    ssl_certificate_key " << key.string() << ";\n"
        << "    root " << root.string() << ";\n  }\n}\n";
    // Closing flushes the config before nginx reads it.
    out.close();
    pid_ = ::fork();
    if (pid_ == 0) {
        const std::string prefix_text = prefix.string() + "/", error_log = (prefix / "error.log").string();
        ::execl(nginx.c_str(), nginx.c_str(), "-p", prefix_text.c_str(), "-e", error_log.c_str(), "-c",
                conf.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0) throw std::runtime_error("cannot start nginx");
    // Polls up to 500 times at 10 ms, about five seconds.
    for (int i = 0; i < 500 && !listening(port_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!listening(port_))
        throw std::runtime_error("nginx did not listen; see " + (prefix / "error.log").string());
}

TlsFileServer::~TlsFileServer() {
    // A pid_ of zero or less means no child was started.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGQUIT);
    ::waitpid(pid_, nullptr, 0);
}

std::string TlsFileServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}
