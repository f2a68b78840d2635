#pragma once

#include "foundation/storage/keychain.h"
#include "foundation/storage/pending_writes.h"
#include "foundation/transport/api_client.h"
#include "service/standin_service.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

// Makes a sync's and a save's requests end after a short time without an
// answer, and leaves every other request a limit it never reaches in a test:
// only the bound of a sync can end a request the stand-in holds.
inline void shortenSyncBounds(APIClient &client)
{
    using namespace std::chrono_literals;
    client.setTransferLimits({60s, 60s});
    client.setTransferLimits(Transfer::Sync, {300ms, 60s});
    client.setTransferLimits(Transfer::SyncBulk, {300ms, 60s});
}

// A test over a private keychain, a private folder and a clock the test
// moves, talking to the stand-in service over TLS. The service lives for the
// whole suite; each test starts with no scripted replies and no logged requests.
class ServiceBackedTest : public testing::Test {
public:
    static void SetUpTestSuite()
    {
        service = new standin::Service;
        ASSERT_TRUE(trustCertificateFile(service->certificatePath()));
    }
    static void TearDownTestSuite()
    {
        delete service;
        service = nullptr;
    }

protected:
    void SetUp() override
    {
        service->clearScripts();
        service->clearRequests();
        keychain = std::make_shared<MemoryKeychain>();
        setCurrentKeychain(keychain);
        clock = QDateTime::fromString(QStringLiteral("2025-03-05T02:00:00Z"), Qt::ISODate);
    }

    void TearDown() override { setCurrentKeychain(nullptr); }

    // Lets the draft writes of forms that have gone end before the workspace
    // they write through goes too.
    static void finishPendingWrites()
    {
        EXPECT_TRUE(waitUntil([] { return PendingWrites::shared().running() == 0; })) << "a draft write did not end";
    }

    QList<standin::LoggedRequest> requestsTo(const QByteArray &path) const
    {
        QList<standin::LoggedRequest> found;
        for (const standin::LoggedRequest &request : service->requests())
            if (request.path() == path)
                found.append(request);
        return found;
    }

    // A file as a member would choose it: the bytes, written under the
    // private folder.
    QUrl chosenFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(storeFolder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << name.toStdString();
        return QUrl::fromLocalFile(file.fileName());
    }

    static inline standin::Service *service = nullptr;
    QTemporaryDir storeFolder;
    std::shared_ptr<MemoryKeychain> keychain;
    QDateTime clock;
};
