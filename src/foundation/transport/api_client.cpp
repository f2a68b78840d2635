#include "api_client.h"

#include "origin_redirect_policy.h"

#include "foundation/model/json.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"

#include <QCoroNetworkReply>
#include <algorithm>
#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

// The workspace's own category: support reads the client's lines beside the
// workspace's.
Q_LOGGING_CATEGORY(lcTransport, "workspace")

namespace {

const QString originRuleText = QStringLiteral("Use an HTTPS server address without a path, password or query.");
const QString invalidRequestText = QStringLiteral("Invalid workspace request.");
const QString invalidResponseText = QStringLiteral("The server returned an invalid response.");
const QString signInMissingText = QStringLiteral(
    "This server does not yet support this app’s sign-in. Contact support; changing your password will not fix this.");
const QString newerServiceText = QStringLiteral(
    "This feature needs a newer workspace service. Contact support to finish the update; your saved work is retained.");
const QString accountUnreachableText = QStringLiteral("Cannot reach Pellard Tarvel. Check your connection and try again.");
const QString workspaceUnreachableText = QStringLiteral("Cannot reach your workspace. Check your connection and retry.");
const QString changeUnconfirmedText = QStringLiteral(
    "The server has not confirmed this change. Your draft is retained. Retry the same submission when connected.");

constexpr const char *cancelledProperty = "tarvelCancelled";
// Set on a reply cut off for carrying more bytes than its limit.
constexpr const char *oversizedProperty = "tarvelOversized";
// The request's Transfer, read by the session when it creates the reply.
constexpr auto transferAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 1);
const QByteArray defaultContentType = QByteArrayLiteral("application/octet-stream");

// A cookie jar that keeps nothing: the session cookie travels only in the
// header the client writes itself.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// The client's HTTPS session: every request it creates, whoever sends it, goes
// to the network without cache or cookie jar, follows no redirect by itself
// and is bound by the idle and whole-transfer limits.
class Session : public QNetworkAccessManager {
public:
    explicit Session(QObject *parent) : QNetworkAccessManager(parent)
    {
        setCookieJar(new NoCookieJar(this));
        setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        setStrictTransportSecurityEnabled(false);
    }

    // By Transfer: the limits of each kind of request.
    TransferLimits limits[3] = {{},
                                {std::chrono::seconds(8), std::chrono::seconds(30), 16LL * 1024 * 1024},
                                {std::chrono::seconds(8), std::chrono::seconds(90), 256LL * 1024 * 1024}};

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *body) override
    {
        QNetworkRequest request(original);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        const TransferLimits &bound = limits[std::clamp(original.attribute(transferAttribute).toInt(), 0, 2)];
        request.setTransferTimeout(int(bound.idle.count()));
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, body);
        // The whole-transfer limit: an abort without the cancelled mark is a
        // transport failure for the caller.
        QTimer::singleShot(bound.whole, reply, [reply] {
            if (reply->isRunning())
                reply->abort();
        });
        // The byte limit. Qt's network thread hands over no more than the
        // limit and one byte of a reply not read yet, and stops reading the
        // connection there; a reply whose announced length is beyond the limit
        // ends when its headers arrive, one without a length as soon as the
        // bytes handed over pass it (told by readyRead, which Qt emits for
        // every delivery, where its progress signal skips some). So no more
        // than the limit and one read is ever held, however fast the bytes
        // come and however busy this thread.
        const qint64 most = bound.replyBytes;
        reply->setReadBufferSize(most + 1);
        const auto cutOffBeyond = [reply, most](qint64 bytes) {
            if (bytes <= most)
                return;
            reply->setProperty(oversizedProperty, true);
            if (reply->isRunning())
                reply->abort();
        };
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cutOffBeyond] {
            cutOffBeyond(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        });
        connect(reply, &QNetworkReply::readyRead, reply, [reply, cutOffBeyond] {
            cutOffBeyond(reply->bytesAvailable());
        });
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        return reply;
    }
};

QByteArray originHeader(const QUrl &origin)
{
    QByteArray text = origin.toString(QUrl::FullyEncoded).toUtf8();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == '/')
        ++begin;
    while (end > begin && text.at(end - 1) == '/')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

bool isTransportError(QNetworkReply::NetworkError error, const QVariant &status)
{
    // Every error Qt reports is a failed transfer, unless it only names an
    // HTTP error status that did arrive (that reply is answered by its status):
    // a reply of status 200 whose body could not be read or decompressed is a
    // failure, never a success.
    if (error == QNetworkReply::NoError)
        return false;
    return !status.isValid() || status.toInt() < 400;
}

namespace {

// A refused certificate, protocol or cipher: Qt reports each as a failed handshake.
bool isSecureChannelError(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::SslHandshakeFailedError;
}

// The sentence for a transfer that failed: whether the change may have
// reached the service decides it, and the account paths have their own.
TarvelError transportFailure(const QString &path, const QString &method)
{
    if (path == QLatin1String("/api/sign-in") || path == QLatin1String("/api/account")
        || path == QLatin1String("/api/access-link"))
        return TarvelError::message(accountUnreachableText);
    if (method == QLatin1String("GET"))
        return TarvelError::message(workspaceUnreachableText);
    return TarvelError::message(changeUnconfirmedText);
}

// Whether the body Qt handed over is the content itself: no content coding
// but "identity", and no transfer coding but "chunked" (which Qt undoes).
// Qt leaves any other transfer coding ("gzip", "gzip, chunked") in place.
bool isPlainBody(const QNetworkReply &reply)
{
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    for (const QByteArray &coding : reply.rawHeader("Transfer-Encoding").split(',')) {
        const QByteArray name = coding.trimmed().toLower();
        if (!name.isEmpty() && name != "chunked")
            return false;
    }
    return true;
}

// More redirects than this, even within the origin, fail the transfer.
constexpr int maximumRedirects = 16;

} // namespace

class APIClient::Private {
public:
    QUrl origin;
    QString key;
    QString cookieName;
    std::optional<QString> cookie;
    Session *session = nullptr;

    QUrl resolve(const QString &path) const;
    QNetworkRequest buildRequest(const QUrl &url, const RequestHeaders &headers) const;
    void captureCookie(QNetworkReply *reply);
    void forgetCookie();
};

QUrl APIClient::validateOrigin(const QString &text)
{
    const auto refuse = [] { return TarvelError::message(originRuleText); };
    // The scheme is compared as written: QUrl would lower-case it.
    const QLatin1String scheme("https:");
    if (!text.startsWith(scheme))
        throw refuse();
    // Any "@" in the written authority is a user part, even an empty one.
    const QString rest = text.mid(scheme.size());
    if (rest.startsWith(QLatin1String("//"))) {
        const QString authority = rest.mid(2).section(QRegularExpression(QStringLiteral("[/?#]")), 0, 0);
        if (authority.contains(QLatin1Char('@')))
            throw refuse();
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() == 0)
        throw refuse();
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.isEmpty() && path != QLatin1String("/"))
        throw refuse();
    if (url.hasQuery() || url.hasFragment())
        throw refuse();
    return url;
}

APIClient::APIClient(const QUrl &origin, std::optional<QString> key, const QString &cookieName, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->origin = origin;
    d->cookieName = cookieName;
    d->key = key.value_or(QStringLiteral("session:") + origin.toString());
    if (const auto stored = readKeychainItem(d->key)) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(*stored);
        if (!decoder.hasError())
            d->cookie = text;
    }
    d->session = new Session(this);
}

APIClient::~APIClient()
{
    // Callers awaiting a reply resume here, while the client is still whole.
    cancelAll();
}

QUrl APIClient::Private::resolve(const QString &path) const
{
    // A client without a server (its configured address was refused) sends nothing.
    if (origin.host().isEmpty())
        throw TarvelError::message(originRuleText);
    if (!path.startsWith(QLatin1String("/api/")) || path.startsWith(QLatin1String("//")))
        throw TarvelError::message(invalidRequestText);
    const QUrl relative(path);
    if (!relative.isValid())
        throw TarvelError::message(invalidRequestText);
    const QUrl url = origin.resolved(relative);
    // Resolving removed the dot segments ("/api/../admin" became "/admin"):
    // the path the service sees must still lie under "/api/", on the origin,
    // and none may be left in percent-encoding for the service to resolve.
    if (!OriginRedirectPolicy::isWorkspaceRequest(origin, url))
        throw TarvelError::message(invalidRequestText);
    return url;
}

QNetworkRequest APIClient::Private::buildRequest(const QUrl &url, const RequestHeaders &headers) const
{
    QNetworkRequest request(url);
    // Qt sends raw headers in the order they were set, after Host and ahead of
    // the ones it adds itself (Content-Length, Connection, Accept-Encoding,
    // Accept-Language).
    request.setRawHeader("Origin", originHeader(origin));
    request.setRawHeader("User-Agent", "PellardTarvel-iOS/1.0");
    request.setRawHeader("Accept", "application/json");
    if (cookie)
        request.setRawHeader("Cookie", cookieName.toUtf8() + '=' + cookie->toUtf8());
    const auto optional = [&request](const char *name, const std::optional<QString> &value) {
        if (value)
            request.setRawHeader(name, value->toUtf8());
    };
    optional("X-Company-ID", headers.companyID);
    optional("X-Worker-ID", headers.workerID);
    optional("X-Worker-Company-ID", headers.workerCompanyID);
    optional("Idempotency-Key", headers.idempotencyKey);
    optional("Content-Type", headers.contentType);
    // Replies come uncompressed: Qt 6.4 can cut a large compressed reply short
    // without reporting it, which would store a truncated plan or sync as whole.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

void APIClient::Private::forgetCookie()
{
    cookie.reset();
    deleteKeychainItem(key);
}

void APIClient::Private::captureCookie(QNetworkReply *reply)
{
    const QByteArray header = reply->rawHeader("Set-Cookie");
    if (header.isEmpty())
        return;
    const QByteArray name = cookieName.toUtf8();
    for (QNetworkCookie candidate : QNetworkCookie::parseCookies(header)) {
        if (candidate.name() != name)
            continue;
        candidate.normalize(origin);
        const QByteArray value = candidate.value();
        const bool expired = !candidate.isSessionCookie()
            && candidate.expirationDate() < QDateTime::currentDateTimeUtc();
        if (value.isEmpty() || value == "deleted" || expired) {
            forgetCookie();
            return;
        }
        saveKeychainItem(value, key); // a failure ends the request with the keychain's error
        cookie = QString::fromUtf8(value);
        return;
    }
}

QCoro::Task<APIReply> APIClient::send(QString path, QString method, std::optional<QByteArray> body,
                                      RequestHeaders headers, Transfer transfer)
{
    const QUrl url = d->resolve(path);
    OriginRedirectPolicy::Hop hop{d->buildRequest(url, headers), method.toUtf8(), std::move(body)};
    hop.request.setAttribute(transferAttribute, int(transfer));
    QNetworkReply *reply = nullptr;
    for (int redirects = 0;; ++redirects) {
        reply = hop.body ? d->session->sendCustomRequest(hop.request, hop.method, *hop.body)
                         : d->session->sendCustomRequest(hop.request, hop.method);
        co_await reply;
        // Checked first: a reply cancelled by the destructor resumes us there.
        if (reply->property(cancelledProperty).toBool())
            throw CancelledError();
        if (reply->property(oversizedProperty).toBool())
            throw TarvelError::message(invalidResponseText);
        if (isTransportError(reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute))) {
            // The user sees the offline sentence either way; the log tells a
            // refused certificate or protocol apart from a lost connection.
            if (isSecureChannelError(reply->error()))
                qCWarning(lcTransport).noquote() << "TLS failure with" << reply->url().host() << ":" << reply->errorString();
            throw transportFailure(path, method);
        }
        const std::optional<OriginRedirectPolicy::Hop> next = OriginRedirectPolicy::follow(
            url, hop, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location"));
        if (!next)
            break;
        if (redirects == maximumRedirects)
            throw transportFailure(path, method);
        hop = *next;
    }

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid())
        throw TarvelError::message(invalidResponseText);

    // A redirect that was not followed is answered as the error it is; a
    // cookie it sets comes from a hop the client refused and is dropped.
    if (!OriginRedirectPolicy::isRedirect(statusAttribute.toInt()))
        d->captureCookie(reply);

    const int status = statusAttribute.toInt();
    const QByteArray replyBody = reply->readAll();
    const QByteArray contentType = reply->rawHeader("Content-Type");
    if (status >= 200 && status <= 299) {
        // A body in an encoding that was not asked for cannot be read as it is.
        if (!isPlainBody(*reply))
            throw TarvelError::message(invalidResponseText);
        co_return APIReply{replyBody, QString::fromUtf8(reply->hasRawHeader("Content-Type") ? contentType : defaultContentType)};
    }

    if (status == 404 && (path == QLatin1String("/api/sign-in") || path == QLatin1String("/api/access-link")))
        throw TarvelError::http(404, signInMissingText);
    const QString route = path.section(QLatin1Char('?'), 0, 0);
    if (status == 404
        && (route == QLatin1String("/api/field-work") || route == QLatin1String("/api/company-access"))
        && !contentType.contains("application/json"))
        throw TarvelError::http(404, newerServiceText);

    QString text;
    try {
        text = json::text(json::lookup(json::parse(replyBody), QStringLiteral("error")));
    } catch (const TarvelError &) {
        // Not JSON: the general sentence below.
    }
    if (text.isEmpty())
        text = QStringLiteral("Request failed (%1). Please retry.").arg(status);
    throw TarvelError::http(status, text);
}

bool APIClient::hasSession() const
{
    return d->cookie.has_value();
}

void APIClient::clearSession()
{
    d->forgetCookie();
}

std::optional<QNetworkRequest> APIClient::signOutRequest()
{
    const std::optional<QString> taken = d->cookie;
    d->forgetCookie();
    if (!taken || d->origin.host().isEmpty())
        return std::nullopt;
    QUrl url = d->origin;
    QString basePath = url.path();
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    url.setPath(basePath + QStringLiteral("api/auth"));
    QNetworkRequest request(url);
    request.setRawHeader("Origin", originHeader(d->origin));
    request.setRawHeader("Cookie", "pellard_session=" + taken->toUtf8());
    return request;
}

QUrl APIClient::origin() const
{
    return d->origin;
}

QString APIClient::key() const
{
    return d->key;
}

QString APIClient::cookieName() const
{
    return d->cookieName;
}

std::optional<QString> APIClient::cookie() const
{
    return d->cookie;
}

QNetworkAccessManager *APIClient::session() const
{
    return d->session;
}

void APIClient::setTransferLimits(Transfer transfer, TransferLimits limits)
{
    d->session->limits[int(transfer)] = limits;
}

void APIClient::setTransferLimits(TransferLimits limits)
{
    for (TransferLimits &kind : d->session->limits)
        kind = limits;
}

void APIClient::cancelAll()
{
    const auto replies = d->session->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply *reply : replies) {
        if (!reply->isRunning())
            continue;
        reply->setProperty(cancelledProperty, true);
        reply->abort();
    }
}

bool trustCertificateFile(const QString &path)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}
