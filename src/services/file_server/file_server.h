#pragma once
// The loopback file server: plain HTTP/1.1 on 127.0.0.1, one request per connection, serving only the
// files that the token and the served-files rule admit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.h"
#include "platform/event_poller.h"
#include "services/file_server/serve_token.h"
#include "services/file_server/served_files.h"

namespace lirva::services {

inline constexpr std::uint16_t SERVE_PORT = 47018;

// Bounds on what one client may cost the server; the defaults are the shell's.
struct FileServerLimits {
    std::size_t max_request_line = 8 * 1024;          // bytes, line feed included
    std::chrono::milliseconds read_deadline{10'000};  // from acceptance to the complete line
    // Connections served at once; one more is refused with "503 Service Unavailable".
    std::size_t max_connection_threads = 64;
    // Connections still sending their line; beyond this the one waiting longest is closed. Kept
    // below the usual limit of 1,024 open descriptors.
    std::size_t max_waiting_connections = 512;
    // A reader must take at least min_send_rate bytes a second, judged over each span of rate_window;
    // one that is slower, or takes nothing at all for that long, loses its connection, so a trickling
    // client cannot hold a thread. The page on loopback reads far faster.
    std::uint64_t min_send_rate = 16 * 1024;
    std::chrono::milliseconds rate_window{20'000};
    // After a whole file, how long the client may take to finish sending before the close.
    std::chrono::milliseconds close_linger{2'000};
    // After a worker's refusal (a file that cannot be served) the client only gets a moment, and this
    // many of its further bytes are read, so that it never holds a worker the page needs. A request
    // without the token is refused by the listener, which only reads what has already arrived.
    std::chrono::milliseconds refusal_linger{5};
    std::size_t refusal_drain = 8 * 1024;
};

struct FileServerConfig {
    // Tried first; when it cannot be had, the system chooses a port. 0 lets the system choose at once.
    std::uint16_t port = SERVE_PORT;
    std::string allow_origin;  // the page's origin, sent as Access-Control-Allow-Origin
    FileServerLimits limits{};
};

// The caller's process-wide state that every request reads.
struct FileServerState {
    ServedFiles files;
    TokenSlot& token;
};

// The running server: a listener thread and the connection threads it starts, all owned here.
class FileServer {
  public:
    // Binds 127.0.0.1 (at the configured port, else at one the system chooses) and serves on a thread
    // of its own. Fails when no port can be bound or the system refuses the thread.
    static base::Result<std::unique_ptr<FileServer>> start(FileServerConfig config, FileServerState state);

    // Stops accepting, aborts the connections still being served and joins every thread.
    ~FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    std::uint16_t port() const { return port_; }

  private:
    FileServer(FileServerConfig config, FileServerState state, platform::WakeSignal stop, std::uint16_t port);

    const FileServerConfig config_;
    const FileServerState state_;
    platform::WakeSignal stop_signal_;
    const std::uint16_t port_;
    std::thread listener_;
};

// The address the page appends a percent-encoded path to: "http://127.0.0.1:<port>/lib?t=<token>&path=".
std::string folder_serve_base(std::uint16_t port, std::string_view token);

}  // namespace lirva::services
