/*
 * Makes a short-lived TLS identity for a loopback server with OpenSSL: a new P-256 key and a
 * certificate signed by that same key, which can also be written out as PEM. OpenSSL results pass
 * through check, which turns a failure into an exception, while the smart pointers in Identity
 * free what was already made. The order of steps matters: the public key goes in before the key
 * identifiers derived from it, and the signature comes last because it covers everything else.
 */
#include "certificate.h"

#include <QByteArray>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <cstdio>
#include <stdexcept>

namespace standin {

namespace {

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("stand-in certificate: ") + what);
}

void addExtension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate, so both key identifiers are worked out from its
    // own key.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    // X509_add_ext stores a copy, so the extension is freed here, before check can throw.
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    check(added == 1, "add extension");
}

} // namespace

Identity makeLoopbackIdentity()
{
    Identity identity;
    identity.key.reset(EVP_EC_gen("P-256"));
    check(identity.key != nullptr, "key");

    identity.certificate.reset(X509_new());
    X509 *certificate = identity.certificate.get();
    check(certificate != nullptr && X509_set_version(certificate, X509_VERSION_3) == 1, "version");

    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clears the top bit so that the serial stays positive in 16 bytes: a first byte of 0xff
    // becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr, "serial");
    BN_free(number);

    // Starting an hour back lets a peer whose clock is slightly behind accept the certificate at
    // once.
    check(X509_gmtime_adj(X509_getm_notBefore(certificate), -3600) != nullptr, "validity");
    check(X509_gmtime_adj(X509_getm_notAfter(certificate), 30L * 24 * 3600) != nullptr, "validity");

    X509_NAME *name = X509_get_subject_name(certificate);
    const auto entry = [name](const char *field, const char *value) {
        check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(value),
                                         -1, -1, 0) == 1,
              "name");
    };
    // A name of its own: trust stores find a CA by its name, and tests trust
    // the certificates of many services in one process.
    const std::string serialText = QByteArray(reinterpret_cast<const char *>(serial), sizeof serial).toHex().toStdString();
    entry("O", "Pellard Tarvel stand-in service");
    entry("CN", ("stand-in " + serialText).c_str());
    check(X509_set_issuer_name(certificate, name) == 1, "issuer");
    check(X509_set_pubkey(certificate, identity.key.get()) == 1, "public key");

    addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(certificate, NID_ext_key_usage, "serverAuth");
    addExtension(certificate, NID_subject_key_identifier, "hash");
    // Copies the issuer's subject key identifier, here the certificate's own, so it must follow
    // the line above.
    addExtension(certificate, NID_authority_key_identifier, "keyid:always");
    addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");

    check(X509_sign(certificate, identity.key.get(), EVP_sha256()) > 0, "signature");
    return identity;
}

void writeCertificatePem(X509 *certificate, const QString &path)
{
    FILE *file = std::fopen(path.toLocal8Bit().constData(), "w");
    check(file != nullptr, "open the PEM file");
    const int written = PEM_write_X509(file, certificate);
    // fclose comes first in the condition, so the file is closed even after a failed write, and
    // buffered data that cannot be stored is noticed too.
    check(std::fclose(file) == 0 && written == 1, "write the PEM file");
}

} // namespace standin
