#pragma once
// Debian's tinyproxy, started for one test on a free loopback port with its own configuration and log
// in a temporary folder, and stopped (by its process id) when the object goes.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lirva::testing {

class TinyproxyProcess {
  public:
    // None when the tinyproxy program is not installed.
    static std::optional<std::filesystem::path> program();

    // Starts it and waits until it accepts connections; throws when it does not come up.
    TinyproxyProcess(const std::filesystem::path& program, const std::filesystem::path& folder);
    ~TinyproxyProcess();
    TinyproxyProcess(const TinyproxyProcess&) = delete;
    TinyproxyProcess& operator=(const TinyproxyProcess&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string log() const;

  private:
    std::filesystem::path log_path_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace lirva::testing
