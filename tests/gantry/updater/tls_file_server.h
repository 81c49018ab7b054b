#pragma once
// A stock nginx serving one folder over HTTPS on loopback, with a certificate made for the run by the
// openssl tool; stopped (by its process id) when the object goes. It logs each request's protocol and
// status, so that a test can tell that an answer came over HTTP/2.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

class TlsFileServer {
  public:
    // With http2 the server offers HTTP/2 as well, which a client that can speak it then uses.
    TlsFileServer(const std::string& nginx, const std::filesystem::path& root,
                  const std::filesystem::path& prefix, bool http2 = false);
    ~TlsFileServer();
    TlsFileServer(const TlsFileServer&) = delete;
    TlsFileServer& operator=(const TlsFileServer&) = delete;

    std::string url(const std::string& path) const;
    const std::filesystem::path& certificate() const { return certificate_; }
    // One line per request answered: "HTTP/2.0 404".
    const std::filesystem::path& access_log() const { return access_log_; }

  private:
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    std::filesystem::path certificate_;
    std::filesystem::path access_log_;
};
