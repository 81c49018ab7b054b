/*
 * Makes a fresh P-256 key, builds a certificate for that key that is signed by the same key, and
 * loads both into a new TLS server context. make_certificate fills in version, serial, validity
 * period, subject, issuer and alternative names, then signs. Each OpenSSL call goes through
 * require, which turns a failure into a runtime_error naming the step. The key, certificate and
 * extension are held by unique_ptr deleters, so an exception at any step still frees what was
 * already made.
 */
#include "self_signed_tls.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace lirva::testing {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ExtensionDeleter {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("self-signed certificate: ") + what);
}

std::unique_ptr<X509, CertificateDeleter> make_certificate(EVP_PKEY* key) {
    std::unique_ptr<X509, CertificateDeleter> certificate(X509_new());
    require(certificate != nullptr, "X509_new");
    X509* cert = certificate.get();
    // The version field counts from zero, so 2 means X.509 v3, the version that carries extensions
    // such as the alternative names added below.
    require(X509_set_version(cert, 2) == 1, "version");
    require(ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) == 1, "serial");
    // Valid from an hour ago until a day ahead, so a small clock difference between processes does
    // not make the certificate not yet valid.
    require(X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr, "not before");
    require(X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600) != nullptr, "not after");
    X509_NAME* name = X509_get_subject_name(cert);
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0) == 1,
            "subject");
    // The issuer is set to the subject name, which makes the certificate self-issued.
    require(X509_set_issuer_name(cert, name) == 1, "issuer");
    require(X509_set_pubkey(cert, key) == 1, "public key");
    X509V3_CTX context;
    // The same certificate is passed as issuer and subject, which matches a self-signed
    // certificate when the extension is built.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    const std::unique_ptr<X509_EXTENSION, ExtensionDeleter> names(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"));
    require(names != nullptr && X509_add_ext(cert, names.get(), -1) == 1, "subject alternative names");
    // Signing comes last because any field changed afterwards would no longer match the signature.
    require(X509_sign(cert, key, EVP_sha256()) > 0, "signature");
    return certificate;
}

}  // namespace

SslCtx self_signed_server_context() {
    const std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key");
    const auto certificate = make_certificate(key.get());
    SslCtx context(SSL_CTX_new(TLS_server_method()));
    require(context != nullptr, "context");
    require(SSL_CTX_use_certificate(context.get(), certificate.get()) == 1, "use certificate");
    require(SSL_CTX_use_PrivateKey(context.get(), key.get()) == 1, "use key");
    return context;
}

}  // namespace lirva::testing
