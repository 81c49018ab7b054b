#pragma once
// A TLS server context with a certificate made for this run: self-signed, for 127.0.0.1 and localhost,
// so that the only fault a verifying client can find is its unknown issuer.
#include <openssl/ssl.h>

#include <memory>

namespace lirva::testing {

struct SslCtxDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using SslCtx = std::unique_ptr<SSL_CTX, SslCtxDeleter>;

SslCtx self_signed_server_context();

}  // namespace lirva::testing
