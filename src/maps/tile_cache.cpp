/*
 * Serves map tiles to painting code that cannot wait for the network. A request for a tile answers
 * at once from memory or with a null image, and in the second case hands the download to the
 * thread the cache lives on. Each key moves from pending to either held or failed when its reply
 * finishes, under one mutex shared by both threads. A tile that arrives is announced by a signal,
 * after which a repaint finds it held.
 */
#include "tile_cache.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

namespace {

// A cookie jar that keeps nothing: tile hosts never get a cookie back.
class ForgetfulJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

} // namespace

QString TileCache::configuredAddress()
{
    const QByteArray environment = qgetenv("PELLARD_MAP_TILES");
    if (!environment.isEmpty())
        return QString::fromUtf8(environment);
    return QSettings().value(QStringLiteral("MapTileAddress")).toString();
}

bool TileCache::usableAddress(const QString &address)
{
    const QUrl url(address.section(u'{', 0, 0));
    return (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) && !url.host().isEmpty()
        && address.contains(QLatin1String("{z}")) && address.contains(QLatin1String("{x}"))
        && address.contains(QLatin1String("{y}"));
}

QUrl TileCache::tileUrl(const QString &address, int z, int x, int y)
{
    if (!usableAddress(address))
        return {};
    QString text = address;
    text.replace(QLatin1String("{z}"), QString::number(z));
    text.replace(QLatin1String("{x}"), QString::number(x));
    text.replace(QLatin1String("{y}"), QString::number(y));
    return QUrl(text);
}

TileCache *TileCache::shared()
{
    static TileCache *cache = new TileCache;
    return cache;
}

TileCache::TileCache(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    m_network->setCookieJar(new ForgetfulJar(m_network));
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // A transfer that stalls for 20 s finishes with an error, so its key still leaves the pending
    // set.
    m_network->setTransferTimeout(20000);
}

QImage TileCache::tile(const QString &address, int z, int x, int y)
{
    const QUrl url = tileUrl(address, z, x, y);
    if (url.isEmpty())
        return {};
    const QString key = url.toString();
    {
        QMutexLocker lock(&m_mutex);
        // The copy is made under the lock, because a later insert may evict and delete the held
        // image.
        if (const QImage *held = m_tiles.object(key))
            return *held;
        if (m_pending.contains(key)
            || (m_failed.contains(key) && QDateTime::currentMSecsSinceEpoch() - m_failed.value(key) < 30000))
            return {};
        m_pending.insert(key);
    }
    // Direct on the cache's thread; queued to it from any other.
    QMetaObject::invokeMethod(this, [this, url, key] { fetch(url, key); });
    return {};
}

void TileCache::fetch(const QUrl &url, const QString &key)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("PellardTarvel/1.0"));
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, key] {
        reply->deleteLater();
        QImage image;
        if (reply->error() == QNetworkReply::NoError)
            image.loadFromData(reply->read(4 * 1024 * 1024));
        // Pending is cleared on success and failure alike; a key left there would never be
        // requested again.
        QMutexLocker lock(&m_mutex);
        m_pending.remove(key);
        if (image.isNull()) {
            m_failed.insert(key, QDateTime::currentMSecsSinceEpoch());
            return;
        }
        m_tiles.insert(key, new QImage(image));
        // Released before the signal, since a directly connected slot that calls tile() would lock
        // the same non-recursive mutex and hang.
        lock.unlock();
        emit tileArrived();
    });
}

int TileCache::pendingCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_pending.size());
}

void TileCache::clear()
{
    // Pending keys stay, as their replies are still running and removing them would allow a second
    // request for the same tile.
    QMutexLocker lock(&m_mutex);
    m_tiles.clear();
    m_failed.clear();
}
