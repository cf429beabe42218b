/*
 * Provides the certificate and private key for HTTPS, either made fresh in memory or read from PEM
 * files. Generate builds a self-signed certificate for localhost on a new P-256 key, while Load
 * reads a leaf certificate, any further certificates as a chain, and a key that must match the
 * leaf. Install puts these into an OpenSSL context, and Sha256Hex gives the leaf's fingerprint.
 * Each failure throws std::runtime_error carrying OpenSSL's first queued error.
 */
#include "ServerCertificate.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace orvento::sim {

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::string detail;
    // Only the oldest queued error is shown, and the queue is then cleared so a later failure does
    // not report a stale error.
    if (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        detail = std::string(": ") + buffer;
    }
    ERR_clear_error();
    throw std::runtime_error(what + detail);
}

void AddExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject, as a self-signed certificate needs.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        Fail("cannot make certificate extension");
    // X509_add_ext stores its own copy, so the extension is freed here either way.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

} // namespace

ServerCertificate ServerCertificate::Generate()
{
    ServerCertificate result;
    // P-256 keeps start-up fast even under the sanitizers, and every TLS client here speaks it.
    result.m_key.reset(EVP_EC_gen("P-256"));
    if (!result.m_key)
        Fail("cannot make a key");

    result.m_cert.reset(X509_new());
    X509* cert = result.m_cert.get();
    // Versions count from zero, so 2 means an X.509 v3 certificate, which extensions need.
    X509_set_version(cert, 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        Fail("no random bytes for the serial number");
    // Clearing the top bit keeps the 16 random bytes from reading as a negative ASN.1 integer.
    serial[0] &= 0x7F; // a positive serial
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // The start of validity is set one day back, so a client whose clock runs up to a day behind
    // still accepts the certificate. The end is about ten years ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 10L * 365 * 24 * 3600);
    X509_set_pubkey(cert, result.m_key.get());

    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("yazarkasa-sim"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // The issuer is the subject's own name, which makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    AddExtension(cert, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    AddExtension(cert, NID_basic_constraints, "critical,CA:FALSE");

    if (X509_sign(cert, result.m_key.get(), EVP_sha256()) == 0)
        Fail("cannot sign the certificate");
    return result;
}

ServerCertificate ServerCertificate::Load(const std::string& certFile, const std::string& keyFile)
{
    ServerCertificate result;
    std::unique_ptr<BIO, BioFree> certBio(BIO_new_file(certFile.c_str(), "r"));
    if (!certBio)
        Fail("cannot open certificate file " + certFile);
    // The first certificate in the file is the leaf, and any that follow are kept in order as the
    // chain.
    result.m_cert.reset(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    if (!result.m_cert)
        Fail("no PEM certificate in " + certFile);
    result.m_chain.reset(sk_X509_new_null());
    while (X509* extra = PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr))
        sk_X509_push(result.m_chain.get(), extra);
    ERR_clear_error(); // the end of the file reads as an error

    std::unique_ptr<BIO, BioFree> keyBio(BIO_new_file(keyFile.c_str(), "r"));
    if (!keyBio)
        Fail("cannot open key file " + keyFile);
    result.m_key.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    if (!result.m_key)
        Fail("no PEM private key in " + keyFile);
    // A key that does not match the certificate is refused here, not when a TLS handshake first
    // fails.
    if (X509_check_private_key(result.m_cert.get(), result.m_key.get()) != 1)
        Fail("the key in " + keyFile + " does not belong to the certificate in " + certFile);
    return result;
}

void ServerCertificate::Install(SSL_CTX* ctx) const
{
    if (SSL_CTX_use_certificate(ctx, m_cert.get()) != 1 || SSL_CTX_use_PrivateKey(ctx, m_key.get()) != 1)
        Fail("cannot install the certificate");
    if (m_chain) {
        for (int i = 0; i < sk_X509_num(m_chain.get()); ++i) {
            X509* extra = sk_X509_value(m_chain.get(), i);
            // On success, SSL_CTX_add0_chain_cert takes over one reference. The extra reference
            // lets m_chain keep its own, and the failure path gives it back.
            X509_up_ref(extra);
            if (SSL_CTX_add0_chain_cert(ctx, extra) != 1) {
                X509_free(extra);
                Fail("cannot install the certificate chain");
            }
        }
    }
}

std::string ServerCertificate::Sha256Hex() const
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The digest is taken over the leaf only, never over the chain.
    if (X509_digest(m_cert.get(), EVP_sha256(), digest, &length) != 1)
        Fail("cannot hash the certificate");
    static constexpr char Hex[] = "0123456789abcdef";
    std::string hex;
    // Each byte gives two lowercase digits, high nibble first: 0xA7 becomes "a7", so a 32-byte
    // SHA-256 gives 64 characters.
    for (unsigned i = 0; i < length; ++i) {
        hex += Hex[digest[i] >> 4];
        hex += Hex[digest[i] & 0x0F];
    }
    return hex;
}

} // namespace orvento::sim
