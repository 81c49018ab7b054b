#pragma once
// A stock nginx on the loopback address, serving the same "/lib?path=" requests as the shell's file
// server, from its own temp prefix; stopped (by its process id) when the object goes.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace lirva::bench {

class NginxProcess {
  public:
    NginxProcess(const std::string& binary, const std::filesystem::path& prefix, int workers);
    ~NginxProcess();
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    std::uint16_t port() const { return port_; }

  private:
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace lirva::bench
