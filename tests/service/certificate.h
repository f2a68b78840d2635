#pragma once

#include <QString>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace standin {

struct X509Free {
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};

// A fresh P-256 key and a self-signed certificate for 127.0.0.1 and localhost.
struct Identity {
    std::unique_ptr<X509, X509Free> certificate;
    std::unique_ptr<EVP_PKEY, KeyFree> key;
};

// Throws std::runtime_error when OpenSSL fails.
Identity makeLoopbackIdentity();
void writeCertificatePem(X509 *certificate, const QString &path);

} // namespace standin
