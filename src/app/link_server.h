#pragma once

#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <optional>

class QLocalSocket;

// Links handed from a later start of the application to the one already
// running. The running instance listens on a local socket in the user's
// private runtime folder; a later start connects, writes its links, one per
// line, and quits. Whatever arrives is checked: an oversized or unfinished
// delivery is dropped whole, and each line must be a well-formed link.
class LinkServer : public QObject {
    Q_OBJECT
public:
    // The longest link taken, and the most one delivery may carry.
    static constexpr qsizetype maximumLinkLength = 4096;
    static constexpr qsizetype maximumLinks = 8;
    static constexpr qsizetype maximumDelivery = maximumLinks * (maximumLinkLength + 1);

    // The socket of the user's own session: a path in the runtime folder,
    // which only the user can enter.
    static QString defaultName();

    explicit LinkServer(QString name = defaultName(), std::chrono::milliseconds readLimit = std::chrono::seconds(5),
                        QObject *parent = nullptr);
    ~LinkServer() override;

    // Starts listening, replacing a socket left behind by an instance that
    // has gone. False when it cannot listen.
    bool listen();
    QString name() const { return m_name; }
    // The bytes read of deliveries that have not finished yet.
    qsizetype pendingBytes() const;

    // Hands the links to the running instance: true when one took them (with
    // no links, when one runs). False when none listens.
    static bool forward(const QString &name, const QList<QUrl> &links,
                        std::chrono::milliseconds timeout = std::chrono::seconds(2));

    // A link as it arrives from outside: well formed, with a scheme, at most
    // maximumLinkLength characters; none otherwise.
    static std::optional<QUrl> acceptLink(const QString &text);
    // The links among a start's positional arguments; other arguments are dropped.
    static QList<QUrl> acceptLinks(const QStringList &arguments);

signals:
    // A later start delivered these links (possibly none: it asks to be shown).
    void linksReceived(const QList<QUrl> &links);
    // A delivery was dropped whole: oversized, cut short, too many links, or
    // a peer that stayed silent past the read limit.
    void deliveryDropped();

private:
    void accept();
    void read(QLocalSocket *socket);
    void finish(QLocalSocket *socket);
    void drop(QLocalSocket *socket);

    QString m_name;
    std::chrono::milliseconds m_readLimit;
    QLocalServer m_server;
    QHash<QLocalSocket *, QByteArray> m_pending;
};
