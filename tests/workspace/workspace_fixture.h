#pragma once

#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "foundation/transport/api_client.h"
#include "service/standin_service.h"
#include "support/test_support.h"
#include "workspace/connectivity_monitor.h"
#include "workspace/workspace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Reaches the workspace's private state so that rules can be tested over
// exactly the state they read.
struct WorkspaceTestAccess {
    static void setUser(Workspace &w, const std::optional<WorkspaceUser> &user) { w.setUser(user); }
    static void setData(Workspace &w, const QJsonObject &data) { w.setData(data); }
    static void setOfflineSites(Workspace &w, const QList<OfflineSite> &sites) { w.setOfflineSites(sites); }
    static void setSubmissions(Workspace &w, const QList<LocalSubmission> &submissions) { w.setSubmissions(submissions); }
    static void setCached(Workspace &w, bool cached) { w.setCached(cached); }
    static void setOnline(Workspace &w, bool online) { w.setOnline(online); }
    static void setOfflineNow(Workspace &w, const QDateTime &at) { w.setOfflineNow(at); }
    static void setFlushing(Workspace &w, bool flushing) { w.setFlushing(flushing); }
};

// Runs the event loop until the condition holds or the time is up.
template<typename Condition>
bool waitUntil(Condition condition, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

namespace fixture {

inline WorkspaceUser user(const QString &role, const QString &id = QStringLiteral("u1"),
                          const QString &company = QStringLiteral("c1"))
{
    return WorkspaceUser{id, QStringLiteral("Test Member"), QStringLiteral("member@example.com"), role, company,
                         QStringLiteral("Test Company"), 0};
}

inline QJsonObject object(const char *json)
{
    return json::parseObject(QByteArray(json));
}

// A downloaded site of the given id, received at `received`, with a lease of
// `seconds` granting `access` to `role`.
inline OfflineSite site(const QJsonValue &projectID, const QDateTime &received, const QString &role,
                        const QString &access = QStringLiteral("write"), qint64 seconds = 8 * 3600,
                        const QJsonObject &data = {})
{
    OfflineSite site;
    site.packet = QJsonObject{
        {"lease", QJsonObject{{"id", "lease-" + json::text(projectID)}, {"project_id", projectID}, {"issued_at", 1000.0},
                              {"expires_at", 1000.0 + double(seconds) * 1000}, {"access", access}}},
        {"user", QJsonObject{{"role", role}}},
        {"data", data},
    };
    site.receivedAt = received;
    return site;
}

} // namespace fixture

// A workspace over a private keychain, a private offline store and a clock the
// test moves, talking to the stand-in service over TLS.
class WorkspaceTest : public testing::Test {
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
        store = std::make_shared<OfflineStore>(storeFolder.path());
        clock = QDateTime::fromString(QStringLiteral("2025-03-05T02:00:00Z"), Qt::ISODate);
    }

    void TearDown() override
    {
        workspace.reset();
        setCurrentKeychain(nullptr);
    }

    WorkspaceEnvironment environment(std::optional<QVariant> origin = std::nullopt)
    {
        WorkspaceEnvironment env;
        env.configuredOrigin = origin ? *origin : QVariant(service->origin());
        env.store = store;
        monitor = new ManualConnectivityMonitor;
        env.connectivity = monitor;
        env.clock = [this] { return clock; };
        return env;
    }

    Workspace &create(std::optional<QVariant> origin = std::nullopt)
    {
        workspace = std::make_unique<Workspace>(environment(origin));
        return *workspace;
    }

    // A workspace whose client holds a session of the member, as after sign-in.
    Workspace &createSignedIn(const QString &email, const QString &company = {})
    {
        const QString token = service->openSession(email, company);
        const APIClient probe(APIClient::validateOrigin(service->origin()), std::nullopt, QStringLiteral("pellard_session"));
        keychain->save(token.toUtf8(), probe.key());
        return create();
    }

    // Signed in and refreshed once.
    Workspace &signIn(const QString &email, const QString &company = {})
    {
        Workspace &w = createSignedIn(email, company);
        runTask(w.refresh(true));
        EXPECT_TRUE(w.user().has_value()) << w.message().toStdString();
        return w;
    }

    QList<standin::LoggedRequest> requestsTo(const QByteArray &path) const
    {
        QList<standin::LoggedRequest> found;
        for (const standin::LoggedRequest &request : service->requests())
            if (request.path() == path)
                found.append(request);
        return found;
    }

    static inline standin::Service *service = nullptr;
    QTemporaryDir storeFolder;
    std::shared_ptr<MemoryKeychain> keychain;
    std::shared_ptr<OfflineStore> store;
    QDateTime clock;
    ManualConnectivityMonitor *monitor = nullptr;
    std::unique_ptr<Workspace> workspace;
};
