#pragma once

#include "foundation/model/tarvel_error.h"
#include "foundation/storage/draft_vault.h"
#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "foundation/transport/api_client.h"
#include "service/standin_service.h"
#include "support/service_backed_test.h"
#include "workspace/connectivity_monitor.h"
#include "workspace/workspace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Reaches the workspace's private state so that rules can be tested over
// exactly the state they read.
struct WorkspaceTestAccess {
    static void setUser(Workspace &w, const std::optional<WorkspaceUser> &user) { w.setUser(user); }
    static void setData(Workspace &w, const QJsonObject &data) { w.setData(data); }
    static void applySyncResponse(Workspace &w, const SyncResponse &sync) { w.applySyncResponse(sync); }
    static SyncResponse readSyncReply(const Workspace &w, const QByteArray &body) { return w.readSyncReply(body); }
    static void setOfflineSites(Workspace &w, const QList<OfflineSite> &sites) { w.setOfflineSites(sites); }
    static void setSubmissions(Workspace &w, const QList<LocalSubmission> &submissions) { w.setSubmissions(submissions); }
    static void setCached(Workspace &w, bool cached) { w.setCached(cached); }
    static void setOnline(Workspace &w, bool online) { w.setOnline(online); }
    static void setOfflineNow(Workspace &w, const QDateTime &at) { w.setOfflineNow(at); }
    static void setFlushing(Workspace &w, bool flushing) { w.setFlushing(flushing); }
};

// The text of the task's failure, "cancelled", or "no error".
template<typename T>
std::string errorOf(QCoro::Task<T> &&task)
{
    try {
        runTask(std::move(task));
    } catch (const CancelledError &) {
        return "cancelled";
    } catch (const std::exception &error) {
        return errorText(error).toStdString();
    }
    return "no error";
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

// A workspace over a private offline store.
class WorkspaceTest : public ServiceBackedTest {
protected:
    void SetUp() override
    {
        ServiceBackedTest::SetUp();
        store = std::make_shared<OfflineStore>(storeFolder.path());
    }

    void TearDown() override
    {
        finishPendingWrites();
        workspace.reset();
        ServiceBackedTest::TearDown();
    }

    WorkspaceEnvironment environment(std::optional<QVariant> origin = std::nullopt)
    {
        WorkspaceEnvironment env;
        env.configuredOrigin = origin ? *origin : QVariant(service->origin());
        env.store = store;
        env.drafts = drafts;
        monitor = new ManualConnectivityMonitor;
        env.connectivity = monitor;
        env.clock = [this] { return clock; };
        return env;
    }

    Workspace &create(std::optional<QVariant> origin = std::nullopt)
    {
        if (workspace)
            finishPendingWrites();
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

    // Runs the store writes of `write` under another storage key of the user,
    // as if they had been sealed under a key the device has since lost. The
    // store keeps a session's key, so it is told to read the keychain again.
    void underLostKey(const WorkspaceUser &user, const std::function<void()> &write)
    {
        const QString account = QStringLiteral("offline-key:") + user.id;
        const QByteArray key = keychain->items().value(account);
        ASSERT_FALSE(key.isEmpty());
        keychain->save(QByteArray(32, 'x'), account);
        store->forgetKeys();
        write();
        keychain->save(key, account);
        store->forgetKeys();
    }

    std::shared_ptr<OfflineStore> store;
    // The device drafts the workspace moves; none: the shared ones.
    std::shared_ptr<DraftVault> drafts;
    ManualConnectivityMonitor *monitor = nullptr;
    std::unique_ptr<Workspace> workspace;
};

// A supervisor of the sample company, signed in, with King's Park downloaded
// for offline work, and helpers that queue site work and read the outcome.
class QueueTest : public WorkspaceTest {
protected:
    static inline const QString supervisor = QStringLiteral("supervisor@greenline.example");
    static inline const QString company = QStringLiteral("c-greenline");
    static inline const QString kingsPark = QStringLiteral("p-kings-park");

    Workspace &ready(const QString &email = supervisor)
    {
        Workspace &w = signIn(email);
        runTask(w.downloadSite(kingsPark));
        EXPECT_EQ(w.offlineSites().size(), 1);
        service->clearRequests();
        return w;
    }

    // A new workspace over a new, empty offline store, ready as before.
    Workspace &freshReady()
    {
        workspace.reset();
        folders.push_back(std::make_unique<QTemporaryDir>());
        store = std::make_shared<OfflineStore>(folders.back()->path());
        return ready();
    }

    // A diary, a task linked to it and a photograph of it, queued in that order.
    void queueFamily(Workspace &w, const QString &tag)
    {
        queue(w, "diaries", site(qPrintable(QStringLiteral(R"({"notes":"%1"})").arg(tag))), tag + "-A");
        queue(w, "tasks", site(qPrintable(QStringLiteral(R"({"title":"%1","diary_id":"local:%1-A"})").arg(tag))), tag + "-B");
        queuePhoto(w, site(qPrintable(QStringLiteral(R"({"caption":"%1","diary_id":"local:%1-A"})").arg(tag))), tag + "-C");
    }

    // Every record of the family is on the service exactly once and linked,
    // and the device holds each as confirmed under the service's id.
    void expectFamilyOnceOnService(const Workspace &w, const QString &tag)
    {
        const QList<QJsonObject> diaries = onService("diaries", "notes", tag);
        const QList<QJsonObject> tasks = onService("tasks", "title", tag);
        const QList<QJsonObject> photos = onService("photos", "caption", tag);
        ASSERT_EQ(diaries.size(), 1) << tag.toStdString();
        ASSERT_EQ(tasks.size(), 1) << tag.toStdString();
        ASSERT_EQ(photos.size(), 1) << tag.toStdString();
        const QString diaryID = json::text(diaries[0].value("id"));
        EXPECT_EQ(json::text(tasks[0].value("diary_id")), diaryID);
        EXPECT_EQ(json::text(photos[0].value("diary_id")), diaryID);
        const std::pair<QString, QJsonObject> expected[] = {{"-A", diaries[0]}, {"-B", tasks[0]}, {"-C", photos[0]}};
        for (const auto &[suffix, record] : expected) {
            const LocalSubmission s = find(w, tag + suffix);
            EXPECT_EQ(s.state, SubmissionState::confirmed) << (tag + suffix).toStdString() << " " << s.error.toStdString();
            EXPECT_EQ(s.serverID, json::text(record.value("id")));
        }
    }

    // Queues work without uploading it (the workspace is offline meanwhile),
    // one second after the previous, so that creation order is plain.
    void queue(Workspace &w, const QString &entity, const Record &record, const QString &key)
    {
        const bool online = w.online();
        WorkspaceTestAccess::setOnline(w, false);
        clock = clock.addSecs(1);
        runTask(w.save(entity, QStringLiteral("save"), record, key));
        WorkspaceTestAccess::setOnline(w, online);
    }
    void queuePhoto(Workspace &w, const Record &record, const QString &key, const QByteArray &image = "JPEG-BYTES")
    {
        const bool online = w.online();
        WorkspaceTestAccess::setOnline(w, false);
        clock = clock.addSecs(1);
        runTask(w.savePhoto(image, record, key));
        WorkspaceTestAccess::setOnline(w, online);
    }

    static Record site(const char *json = "{}")
    {
        Record record = fixture::object(json);
        record.insert(QStringLiteral("project_id"), kingsPark);
        return record;
    }

    static LocalSubmission find(const Workspace &w, const QString &id)
    {
        for (const LocalSubmission &submission : w.submissions())
            if (submission.id == id)
                return submission;
        ADD_FAILURE() << "no submission " << id.toStdString();
        return {};
    }

    // The service's records of the module whose member `key` has the text `value`.
    QList<QJsonObject> onService(const QString &module, const QString &key, const QString &value) const
    {
        QList<QJsonObject> found;
        for (const QJsonValue &record : service->records(company, module))
            if (json::text(record.toObject().value(key)) == value)
                found.append(record.toObject());
        return found;
    }

    // Keys of the change requests the service received on the path, in order.
    QStringList keysSentTo(const QByteArray &path) const
    {
        QStringList keys;
        for (const standin::LoggedRequest &request : requestsTo(path))
            keys.append(QString::fromUtf8(request.header("Idempotency-Key")));
        return keys;
    }

    std::vector<std::unique_ptr<QTemporaryDir>> folders;
};
