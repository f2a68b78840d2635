#include "app/link_server.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

QString LinkServer::defaultName()
{
    // Qt creates the runtime folder, or insists on it being, private to the user.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(QStringLiteral("pellard-tarvel-links"));
}

LinkServer::LinkServer(QString name, std::chrono::milliseconds readLimit, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_readLimit(readLimit)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &LinkServer::accept);
}

LinkServer::~LinkServer()
{
    // The connections still open are closed with the server, after this
    // object's members are gone: their last signals must not reach it.
    for (QLocalSocket *socket : m_server.findChildren<QLocalSocket *>())
        socket->disconnect(this);
    m_server.close();
}

bool LinkServer::listen()
{
    // Qt puts a new socket in place of any file of that name, so a running
    // instance is asked first; a socket nobody answers on is left over.
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(m_name);
    return m_server.listen(m_name);
}

bool LinkServer::forward(const QString &name, const QList<QUrl> &links, std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(int(timeout.count())))
        return false;
    QByteArray delivery;
    for (const QUrl &link : links)
        delivery += link.toString(QUrl::FullyEncoded).toUtf8() + '\n';
    socket.write(delivery);
    if (!delivery.isEmpty() && !socket.waitForBytesWritten(int(timeout.count())))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(timeout.count()));
    return true;
}

std::optional<QUrl> LinkServer::acceptLink(const QString &text)
{
    if (text.isEmpty() || text.size() > maximumLinkLength)
        return std::nullopt;
    const QUrl link(text, QUrl::StrictMode);
    if (!link.isValid() || link.scheme().isEmpty())
        return std::nullopt;
    return link;
}

QList<QUrl> LinkServer::acceptLinks(const QStringList &arguments)
{
    QList<QUrl> links;
    for (const QString &argument : arguments) {
        if (links.size() == maximumLinks)
            break;
        if (const std::optional<QUrl> link = acceptLink(argument))
            links.append(*link);
    }
    return links;
}

qsizetype LinkServer::pendingBytes() const
{
    qsizetype bytes = 0;
    for (const QByteArray &delivery : m_pending)
        bytes += delivery.size();
    return bytes;
}

void LinkServer::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        m_pending.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        // A peer that keeps the connection open delivers nothing.
        QTimer::singleShot(m_readLimit, socket, [this, socket] { drop(socket); });
        read(socket);
        if (socket->state() == QLocalSocket::UnconnectedState)
            finish(socket);
    }
}

void LinkServer::read(QLocalSocket *socket)
{
    auto pending = m_pending.find(socket);
    if (pending == m_pending.end())
        return;
    pending->append(socket->readAll());
    if (pending->size() > maximumDelivery)
        drop(socket);
}

void LinkServer::drop(QLocalSocket *socket)
{
    if (!m_pending.remove(socket))
        return;
    socket->abort();
    socket->deleteLater();
    emit deliveryDropped();
}

void LinkServer::finish(QLocalSocket *socket)
{
    read(socket);
    auto pending = m_pending.find(socket);
    if (pending == m_pending.end())
        return;
    const QByteArray delivery = *pending;
    m_pending.erase(pending);
    socket->deleteLater();
    // Only whole lines count: a delivery cut short ends in the middle of one.
    const QList<QByteArray> lines = delivery.split('\n');
    if ((!delivery.isEmpty() && !delivery.endsWith('\n')) || lines.size() - 1 > maximumLinks) {
        emit deliveryDropped();
        return;
    }
    QList<QUrl> links;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString text = QString::fromUtf8(lines[i]);
        if (text.toUtf8() != lines[i]) // not UTF-8
            continue;
        if (const std::optional<QUrl> link = acceptLink(text))
            links.append(*link);
    }
    emit linksReceived(links);
}
