#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace orvento::sim {

// The certificate and key served over HTTPS: a new self-signed one per start, as a device with a
// factory certificate would present, or one loaded from PEM files.
class ServerCertificate {
public:
    static ServerCertificate Generate();
    static ServerCertificate Load(const std::string& certFile, const std::string& keyFile);

    // Installs the certificate (with any chain from the file) and the key into a TLS context.
    void Install(SSL_CTX* ctx) const;

    // SHA-256 over the DER of the leaf certificate, lowercase hex.
    std::string Sha256Hex() const;

private:
    struct X509Free {
        void operator()(X509* x) const { X509_free(x); }
    };
    struct KeyFree {
        void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    };
    struct ChainFree {
        void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
    };

    std::unique_ptr<X509, X509Free> m_cert;
    std::unique_ptr<EVP_PKEY, KeyFree> m_key;
    std::unique_ptr<STACK_OF(X509), ChainFree> m_chain;
};

} // namespace orvento::sim
