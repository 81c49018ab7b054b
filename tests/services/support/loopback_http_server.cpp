#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace lirva::testing {
namespace {

constexpr std::size_t kMaxHead = 1 << 20;

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

RecordedRequest parse_head(std::string_view head) {
    RecordedRequest request;
    std::size_t line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const std::size_t first_space = request_line.find(' ');
    const std::size_t second_space = request_line.find(' ', first_space + 1);
    request.method = std::string(request_line.substr(0, first_space));
    request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
    if (second_space != std::string_view::npos)
        request.version = std::string(request_line.substr(second_space + 1));
    while (line_end != std::string_view::npos && line_end + 2 < head.size()) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, line_end - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(std::string(line.substr(0, colon)),
                                     std::string(trim(line.substr(colon + 1))));
    }
    return request;
}

std::string response_head(const ScriptedResponse& response) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    bool has_length = false;
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
        has_length = has_length || same_name(name, "content-length") || same_name(name, "transfer-encoding");
    }
    // A stalled body announces more than it will ever send.
    const std::size_t length = response.body.size() + (response.stall != Stall::None ? 1000 : 0);
    if (!has_length) head += "Content-Length: " + std::to_string(length) + "\r\n";
    return head + "Connection: close\r\n\r\n";
}

}  // namespace

std::string chunked(std::string_view body) {
    std::string out;
    constexpr std::size_t kChunk = 64 * 1024;
    for (std::size_t at = 0; at < body.size(); at += kChunk) {
        const std::string_view piece = body.substr(at, kChunk);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size;
        out += piece;
        out += "\r\n";
    }
    return out + "0\r\n\r\n";
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return std::nullopt;
}

std::size_t RecordedRequest::count(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(
        headers.begin(), headers.end(), [&](const auto& field) { return same_name(field.first, name); }));
}

// One accepted socket, plain or TLS.
class LoopbackHttpServer::Connection {
  public:
    Connection(int socket, SSL_CTX* tls) : socket_(socket) {
        if (tls == nullptr) return;
        ssl_ = SSL_new(tls);
        SSL_set_fd(ssl_, socket);
        handshake_ok_ = SSL_accept(ssl_) == 1;
    }
    ~Connection() {
        if (ssl_ == nullptr) return;
        if (handshake_ok_) SSL_shutdown(ssl_);
        SSL_free(ssl_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ready() const { return ssl_ == nullptr || handshake_ok_; }

    long read(char* buffer, std::size_t size) {
        if (ssl_ != nullptr) return SSL_read(ssl_, buffer, static_cast<int>(size));
        return ::recv(socket_, buffer, size, 0);
    }

    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            const long sent = ssl_ != nullptr ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                                              : ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // The head up to the blank line, then the body by its Content-Length.
    std::optional<RecordedRequest> read_request() {
        std::string data;
        std::size_t head_end = std::string::npos;
        while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
            if (data.size() > kMaxHead || !read_more(data)) return std::nullopt;
        }
        RecordedRequest request = parse_head(std::string_view(data).substr(0, head_end + 2));
        const std::size_t length = std::stoul(request.header("content-length").value_or("0"));
        std::string body = data.substr(head_end + 4);
        while (body.size() < length) {
            if (!read_more(body)) return std::nullopt;
        }
        request.body = body.substr(0, length);
        return request;
    }

  private:
    bool read_more(std::string& data) {
        char buffer[16 * 1024];
        const long got = read(buffer, sizeof buffer);
        if (got <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int socket_;
    SSL* ssl_ = nullptr;
    bool handshake_ok_ = false;
};

LoopbackListener listen_on_loopback(int backlog) {
    base::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener.get(), backlog) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("loopback test server cannot listen");
    }
    return {std::move(listener), ntohs(address.sin_port)};
}

LoopbackHttpServer::LoopbackHttpServer(Script script, SSL_CTX* tls) : script_(std::move(script)), tls_(tls) {
    // OpenSSL writes with write(2); a client that has gone must not end the test run with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    auto [listener, port] = listen_on_loopback(64);
    listener_ = std::move(listener);
    port_ = port;
    wake_ = base::UniqueFd(::eventfd(0, EFD_CLOEXEC));
    acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        for (int socket : open_sockets_) ::shutdown(socket, SHUT_RDWR);
    }
    stopped_.notify_all();
    const std::uint64_t one = 1;
    static_cast<void>(::write(wake_.get(), &one, sizeof one));
    acceptor_.join();
    for (std::thread& worker : workers_) worker.join();
}

std::string LoopbackHttpServer::url(std::string_view path) const {
    return std::string(tls_ != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           std::string(path);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LoopbackHttpServer::connections() const {
    const std::lock_guard lock(mutex_);
    return connections_;
}

void LoopbackHttpServer::accept_loop() {
    for (;;) {
        pollfd waits[2] = {{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) continue;
        if (waits[1].revents != 0) return;
        base::UniqueFd socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!socket) continue;
        const std::lock_guard lock(mutex_);
        ++connections_;
        open_sockets_.insert(socket.get());
        workers_.emplace_back([this, fd = socket.release()] { serve(base::UniqueFd(fd)); });
    }
}

void LoopbackHttpServer::wait_until_stopped() {
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return stopping_; });
}

bool LoopbackHttpServer::stopped_within(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return stopped_.wait_for(lock, wait, [this] { return stopping_; });
}

void LoopbackHttpServer::serve(base::UniqueFd socket) {
    try {
        Connection connection(socket.get(), tls_);
        std::optional<RecordedRequest> request;
        if (connection.ready()) request = connection.read_request();
        if (request) {
            {
                const std::lock_guard lock(mutex_);
                requests_.push_back(*request);
            }
            const ScriptedResponse response = script_(*request);
            if (response.stall == Stall::BeforeHead) {
                wait_until_stopped();
            } else {
                connection.write(response_head(response) + response.body);
                if (response.stall == Stall::InBody) wait_until_stopped();
                while (response.stall == Stall::Trickle && !stopped_within(std::chrono::seconds(1)) &&
                       connection.write("x")) {
                }
            }
        }
    } catch (...) {
        // A test server's fault shows up as the client's failure; it must not end the test run.
    }
    const std::lock_guard lock(mutex_);
    open_sockets_.erase(socket.get());
}

}  // namespace lirva::testing
