/*
 * Starts an nginx child process on a free loopback port and keeps it running until the object is
 * destroyed. The constructor picks a port, writes a config into the prefix, then forks and execs
 * the given binary with that prefix, error log and config. It then polls with a real request until
 * nginx replies, or fails after up to 500 tries 10 ms apart. The destructor signals the child and
 * reaps it. The port and pid fields are the only state the constructor hands to the destructor and
 * to callers.
 */
#include "nginx_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "load_client.h"
#include "platform/loopback_socket.h"

namespace lirva::bench {
namespace {

// Asks the kernel for a free port by listening on port 0 and reading back the port it bound.
std::uint16_t free_port() {
    auto probe = platform::listen_loopback(0);
    if (!probe) throw std::runtime_error("no free port: " + probe.error().message);
    return *platform::bound_port(*probe);
}

// Requests for "/lib" are answered from the file named by the raw "path" value, with the headers the
// shell's server sends; the connection closes after each reply, as with the shell.
void write_config(const std::filesystem::path& conf, const std::filesystem::path& prefix, std::uint16_t port,
                  int workers) {
    std::ofstream out(conf);
    // Started by root, nginx would otherwise run its workers as another user; this keeps the
    // workers' file access the same as the bench's.
    if (::geteuid() == 0) out << "user root root;\n";
    // With keepalive_timeout 0 each reply closes its connection, which fetch_once needs because it
    // reads until close. With root / and try_files $arg_path, the path query value is looked up as
    // an absolute file path.
    out << "worker_processes " << workers << ";\n"
        << "daemon off;\n"
        << "pid " << (prefix / "nginx.pid").string() << ";\n"
        << "error_log " << (prefix / "error.log").string() << " error;\n"
        << "events { worker_connections 4096; }\n"
        << "http {\n"
        << "  access_log off;\n"
        << "  sendfile on;\n"
        << "  tcp_nopush on;\n"
        << "  keepalive_timeout 0;\n"
        << "  default_type application/octet-stream;\n"
        << "  server {\n"
        << "    listen 127.0.0.1:" << port << ";\n"
        << "    root /;\n"
        << "    add_header Access-Control-Allow-Origin gantry://localhost;\n"
        << "    add_header Cache-Control no-store;\n"
        << "    location = /lib { try_files $arg_path =404; }\n"
        << "  }\n"
        << "}\n";
}

// Any reply bytes count as an answer, so an error status such as 404 still proves nginx is
// listening.
bool answers(std::uint16_t port) { return fetch_once(port, "GET /lib?path=/ HTTP/1.1\r\n\r\n").bytes > 0; }

}  // namespace

NginxProcess::NginxProcess(const std::string& binary, const std::filesystem::path& prefix, int workers) {
    std::filesystem::create_directories(prefix / "logs");
    port_ = free_port();
    const auto conf = prefix / "nginx.conf";
    write_config(conf, prefix, port_, workers);
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only the child reaches this block; _exit(127) ends a failed exec without running the
        // parent's destructors or stdio flushing in the copy.
        const std::string prefix_text = prefix.string() + "/", error_log = (prefix / "error.log").string();
        ::execl(binary.c_str(), binary.c_str(), "-p", prefix_text.c_str(), "-e", error_log.c_str(), "-c",
                conf.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0) throw std::runtime_error("cannot start nginx");
    // Waits at least 5 s in total (500 × 10 ms plus the time of each probe) before the final check
    // decides.
    for (int i = 0; i < 500 && !answers(port_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!answers(port_))
        throw std::runtime_error("nginx did not answer; see " + (prefix / "error.log").string());
}

NginxProcess::~NginxProcess() {
    // A pid of 0 or less means no child was started. SIGQUIT is nginx's graceful stop, and waitpid
    // reaps the child so no zombie is left.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGQUIT);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace lirva::bench
