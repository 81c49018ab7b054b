#pragma once
// The loopback file server: plain HTTP/1.1 on 127.0.0.1, one request per connection, serving only the
// files that the token and the served-files rule admit.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/event_poller.h"
#include "services/file_server/serve_token.h"
#include "services/file_server/served_files.h"

namespace lirva::services {

inline constexpr std::uint16_t SERVE_PORT = 47018;

// Bounds on what one client may cost the server; the defaults are the shell's.
struct FileServerLimits {
    std::size_t max_request_line = 8 * 1024;          // bytes, line feed included
    std::chrono::milliseconds read_deadline{10'000};  // from acceptance to the complete line
    std::size_t max_connection_threads = 64;
    // Connections still sending their line; beyond this the one waiting longest is closed. Kept
    // below the usual limit of 1,024 open descriptors.
    std::size_t max_waiting_connections = 512;
    // A reader that takes nothing for this long loses its connection, so it cannot hold a thread.
    std::chrono::milliseconds send_stall{60'000};
    std::chrono::milliseconds close_linger{2'000};
};

struct FileServerConfig {
    std::uint16_t port = SERVE_PORT;  // 0 lets the system choose (tests)
    std::string allow_origin;         // the page's origin, sent as Access-Control-Allow-Origin
    FileServerLimits limits{};
};

// The caller's process-wide state that every request reads.
struct FileServerState {
    ServedFiles files;
    TokenSlot& token;
};

// Lets another thread learn the bound port and end the loop.
class FileServerControl {
  public:
    FileServerControl();

    // Asks the loop to end; connections already being served finish first.
    void stop();

    // Waits until the loop has bound its socket (its port) or given up (empty).
    std::optional<std::uint16_t> wait_until_bound();

  private:
    friend void file_server_loop(const FileServerConfig&, FileServerState, std::atomic<bool>&,
                                 FileServerControl&);
    enum class Phase { starting, bound, ended };
    void report(Phase phase, std::uint16_t port = 0);

    platform::WakeSignal stop_signal_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Phase phase_ = Phase::starting;
    std::uint16_t port_ = 0;
};

// The listener thread's body (its caller wraps it in base::catch_panic): binds, then accepts until
// stopped. When the bind fails or the loop ends, server_started is set back to false.
void file_server_loop(const FileServerConfig& config, FileServerState state,
                      std::atomic<bool>& server_started, FileServerControl& control);

// Answers one request whose first line has arrived, on a blocking socket; the caller closes it.
// True when a whole reply was written (false also when the line called for no reply).
bool serve_connection(const platform::Socket& socket, std::string_view request_line, FileServerState state,
                      std::string_view allow_origin);

// The address the page appends a percent-encoded path to: "http://127.0.0.1:<port>/lib?t=<token>&path=".
std::string folder_serve_base(std::uint16_t port, std::string_view token);

}  // namespace lirva::services
