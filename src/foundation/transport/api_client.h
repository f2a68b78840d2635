#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

// The body and content type of a successful reply.
struct APIReply {
    QByteArray body;
    QString contentType;
};

// The optional headers of one request; each is sent only when it has a value.
struct RequestHeaders {
    std::optional<QString> contentType;
    std::optional<QString> companyID;
    std::optional<QString> idempotencyKey;
    std::optional<QString> workerID;
    std::optional<QString> workerCompanyID;
};

// How long a transfer may go without data, how long it may take in all, and
// how many bytes its reply may carry: a reply announced or grown beyond that
// is cut off as it arrives and fails with "The server returned an invalid
// response.", nothing of it kept (no body, no cookie).
struct TransferLimits {
    std::chrono::milliseconds idle{30000};
    std::chrono::milliseconds whole{90000};
    qint64 replyBytes = 64LL * 1024 * 1024;
};

// What a request is for, which decides its limits. A sync, a flush or a save
// must end promptly on a connection that is up but does not answer: such a
// transfer ends as a transport failure (offline, the work kept on the device)
// after 8 s without a byte either way. That is below the 10 s a device draft
// save waits for a running sync, so a hung connection never makes a draft
// save give up. A transfer that keeps moving goes on to its whole limit.
enum class Transfer {
    // Everything else: 30 s without data, 90 s in all; replies up to 64 MiB,
    // above the largest file a reply carries (a plan, a PDF or a photograph
    // of 5 MiB, a site document of the 32 MB a download may hold, each also
    // as Base64 in JSON) and any report.
    Standard,
    // A command or save of a sync, flush or save (small JSON both ways): 8 s
    // without data, 30 s in all; replies up to 16 MiB.
    Sync,
    // Data a sync downloads or a photograph it uploads, whose size grows with
    // the work: 8 s without data, 90 s in all; replies up to 256 MiB, well
    // above the sync of a large company (tens of thousands of records).
    SyncBulk,
};

// The one way to the workspace service: checks each path against the origin,
// sends the fixed headers in a fixed order, keeps the session cookie in the
// keychain and turns every failure into a TarvelError (or CancelledError).
// Lives on the main thread; several requests may be in flight at once.
class APIClient : public QObject {
    Q_OBJECT
public:
    // The server-address rule. Throws TarvelError
    // "Use an HTTPS server address without a path, password or query.".
    static QUrl validateOrigin(const QString &text);

    // key: the keychain account of the cookie; none for "session:" + origin text.
    // An empty origin (a refused server address) makes a client that sends
    // nothing: every request fails with the server-address rule's sentence.
    APIClient(const QUrl &origin, std::optional<QString> key, const QString &cookieName, QObject *parent = nullptr);
    ~APIClient() override;

    QCoro::Task<APIReply> send(QString path, QString method, std::optional<QByteArray> body = std::nullopt,
                               RequestHeaders headers = {}, Transfer transfer = Transfer::Standard);

    bool hasSession() const;
    void clearSession();
    // Forgets the cookie (memory and keychain) and returns the DELETE request
    // that ends the company session on the service, or none without a cookie
    // or without a server.
    std::optional<QNetworkRequest> signOutRequest();

    QUrl origin() const;
    QString key() const;
    QString cookieName() const;
    std::optional<QString> cookie() const;
    // The client's own network session, on which the sign-out request is sent
    // (session()->deleteResource(request)). Every request it makes, also one
    // sent directly, keeps no cookies or cache, follows no redirect and is
    // bound by the transfer limits.
    QNetworkAccessManager *session() const;
    // Replaces the limits of one kind of request (see Transfer), or of every
    // kind, for the requests started afterwards.
    void setTransferLimits(Transfer transfer, TransferLimits limits);
    void setTransferLimits(TransferLimits limits);

    // Aborts every request in flight; their callers see CancelledError. The
    // destructor does the same.
    void cancelAll();

private:
    class Private;
    std::unique_ptr<Private> d;
};

// Whether a finished reply failed as a transfer: any error Qt reports, except
// the one it derives from an HTTP error status (400 and up) that arrived.
bool isTransportError(QNetworkReply::NetworkError error, const QVariant &status);

// Adds the PEM certificates in the file to the CAs every TLS connection trusts
// (the stand-in service's certificate in tests and trial runs). Returns false
// when the file holds no certificate.
bool trustCertificateFile(const QString &path);
