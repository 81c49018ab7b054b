#pragma once
// A stock nginx serving one folder over HTTPS on loopback, with a certificate made for the run by the
// openssl tool; stopped (by its process id) when the object goes.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

class TlsFileServer {
  public:
    TlsFileServer(const std::string& nginx, const std::filesystem::path& root,
                  const std::filesystem::path& prefix);
    ~TlsFileServer();
    TlsFileServer(const TlsFileServer&) = delete;
    TlsFileServer& operator=(const TlsFileServer&) = delete;

    std::string url(const std::string& path) const;
    const std::filesystem::path& certificate() const { return certificate_; }

  private:
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    std::filesystem::path certificate_;
};
