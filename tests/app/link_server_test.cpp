// Links handed from a later start to the running instance over the local socket.

#include "app/link_server.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class LinkServerTest : public testing::Test {
protected:
    QString name() const { return folder.filePath("links"); }

    // Writes the bytes as a later start would and waits until the server has
    // taken or dropped them; none when the delivery was dropped.
    std::optional<QList<QUrl>> deliver(LinkServer &server, const QByteArray &bytes)
    {
        QSignalSpy received(&server, &LinkServer::linksReceived);
        QSignalSpy dropped(&server, &LinkServer::deliveryDropped);
        QLocalSocket socket;
        socket.connectToServer(name());
        EXPECT_TRUE(socket.waitForConnected(2000));
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();
        EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() + dropped.size() > 0; }, 5000));
        EXPECT_EQ(received.size() + dropped.size(), 1);
        if (received.isEmpty())
            return std::nullopt;
        return received.takeFirst().at(0).value<QList<QUrl>>();
    }

    QTemporaryDir folder;
};

TEST_F(LinkServerTest, ForwardsLinksToTheRunningInstance)
{
    const QList<QUrl> links{QUrl("https://workspace.pellardtarvel.com.au/account/verify?token=abc"),
                            QUrl("https://workspace.pellardtarvel.com.au/worker?site=p-1#invite=x%20y")};
    EXPECT_FALSE(LinkServer::forward(name(), links, 200ms)) << "nobody listens yet";

    LinkServer server(name());
    ASSERT_TRUE(server.listen());
    // Only the user may reach the socket.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(name()).permissions() & others, QFileDevice::Permissions());

    QSignalSpy received(&server, &LinkServer::linksReceived);
    EXPECT_TRUE(LinkServer::forward(name(), links));
    ASSERT_TRUE(received.wait(2000));
    EXPECT_EQ(received.takeFirst().at(0).value<QList<QUrl>>(), links);

    // A start without links only asks to be shown.
    EXPECT_TRUE(LinkServer::forward(name(), {}));
    ASSERT_TRUE(received.wait(2000));
    EXPECT_TRUE(received.takeFirst().at(0).value<QList<QUrl>>().isEmpty());

    // A second instance does not take the socket over.
    LinkServer second(name());
    EXPECT_FALSE(second.listen());
}

TEST_F(LinkServerTest, ReplacesTheSocketOfAnInstanceThatHasGone)
{
    QFile leftOver(name());
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    LinkServer server(name());
    ASSERT_TRUE(server.listen());
    QSignalSpy received(&server, &LinkServer::linksReceived);
    EXPECT_TRUE(LinkServer::forward(name(), {QUrl("https://example.com/worker")}));
    EXPECT_TRUE(received.wait(2000));
}

TEST_F(LinkServerTest, ChecksWhatArrives)
{
    LinkServer server(name(), 300ms);
    ASSERT_TRUE(server.listen());
    const QByteArray good = "https://workspace.pellardtarvel.com.au/account/reset?token=abc";
    const QByteArray tooLong = "https://example.com/?token=" + QByteArray(LinkServer::maximumLinkLength, 'a');

    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<QList<QUrl>> expected; // none: the delivery is dropped whole
    };
    const QList<Case> cases = {
        {"one link", good + "\n", QList<QUrl>{QUrl(good)}},
        {"lines that are no links are skipped",
         "not a link\n" + good + "\nno-scheme/path\n\n" + tooLong + "\nhttps://bad\xff.example/\n",
         QList<QUrl>{QUrl(good)}},
        {"cut short in the middle of a line", good + "\nhttps://exam", std::nullopt},
        {"too many links", (good + "\n").repeated(LinkServer::maximumLinks + 1), std::nullopt},
        {"oversized", QByteArray(LinkServer::maximumDelivery + 1, 'a'), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deliver(server, c.bytes), c.expected);
    }

    // A peer that connects and stays silent is let go; later starts still get through.
    QLocalSocket silent;
    silent.connectToServer(name());
    ASSERT_TRUE(silent.waitForConnected(2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.state() == QLocalSocket::UnconnectedState; }, 2000));
    EXPECT_EQ(deliver(server, good + "\n"), QList<QUrl>{QUrl(good)});
}

TEST_F(LinkServerTest, GoesWhilePeersAreStillConnected)
{
    // Sockets still open when the server goes close with it; none may reach
    // back into the server as it is taken down, nor deliver anything then.
    auto server = std::make_unique<LinkServer>(name());
    ASSERT_TRUE(server->listen());
    QSignalSpy received(server.get(), &LinkServer::linksReceived);
    QList<std::shared_ptr<QLocalSocket>> peers;
    qsizetype sent = 0;
    for (const QByteArray &bytes : {QByteArray("https://example.com/worker\n"), QByteArray("https://exam")}) {
        sent += bytes.size();
        auto peer = std::make_shared<QLocalSocket>();
        peer->connectToServer(name());
        ASSERT_TRUE(peer->waitForConnected(2000));
        peer->write(bytes);
        ASSERT_TRUE(peer->waitForBytesWritten(2000));
        peers.append(peer);
    }
    // Both accepted and read, neither finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->pendingBytes() == sent; }, 2000));
    ASSERT_TRUE(received.isEmpty());
    server.reset();
    EXPECT_TRUE(received.isEmpty());
    for (const auto &peer : std::as_const(peers))
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer->state() == QLocalSocket::UnconnectedState; }, 2000));
}

TEST(LinkArguments, AcceptsWellFormedLinksOnly)
{
    const QString link = "https://workspace.pellardtarvel.com.au/?invite=abc";
    const QStringList arguments{link, "", "just words", "relative/path", "https://" + QString(5000, 'a') + ".example"};
    EXPECT_EQ(LinkServer::acceptLinks(arguments), QList<QUrl>{QUrl(link)});
    EXPECT_EQ(LinkServer::acceptLinks(QStringList(LinkServer::maximumLinks + 3, link)).size(), LinkServer::maximumLinks);
}

} // namespace
