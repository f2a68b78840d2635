#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;

// The raster tiles under geographic plans: fetched from an XYZ tile address
// ("https://host/{z}/{x}/{y}.png") over the application's own kind of network
// session (no cookies kept, no disk cache), held in memory, each fetched once
// at a time. A tile that failed is asked for again 30 s later at the soonest.
// tile() may be called from the scene graph's thread (a painted item draws
// there): the cache's own thread sends the request, and a mutex guards what
// both threads read.
class TileCache : public QObject {
    Q_OBJECT
public:
    // The tile address of the application's settings: the environment value
    // PELLARD_MAP_TILES when set, else the settings key "MapTileAddress";
    // empty when neither is (the maps then draw their plain background).
    static QString configuredAddress();
    // Only http and https addresses holding {z}, {x} and {y} are used.
    static bool usableAddress(const QString &address);
    // The address of one tile; empty when the template is not usable.
    static QUrl tileUrl(const QString &address, int z, int x, int y);

    static TileCache *shared();

    // The tile when it is held; otherwise starts fetching it (tileArrived
    // follows) and returns a null image.
    QImage tile(const QString &address, int z, int x, int y);
    void clear();
    // Tiles being fetched now.
    int pendingCount() const;

signals:
    void tileArrived();

private:
    explicit TileCache(QObject *parent = nullptr);
    // Sends the request for a tile marked pending; on the cache's thread.
    void fetch(const QUrl &url, const QString &key);

    QNetworkAccessManager *m_network = nullptr;
    mutable QMutex m_mutex; // guards the three members below
    QCache<QString, QImage> m_tiles{512};
    QSet<QString> m_pending;
    QHash<QString, qint64> m_failed; // when each last failed
};
