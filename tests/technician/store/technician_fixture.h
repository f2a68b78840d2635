#pragma once

#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"
#include "foundation/storage/worker_offline_store.h"
#include "foundation/transport/api_client.h"
#include "service/standin_service.h"
#include "support/service_backed_test.h"
#include "technician/store/technician_workspace.h"
#include "technician/store/worker_protocol.h"
#include "technician/store/worker_rules.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

// Reaches the workspace's private state so that rules can be tested over
// exactly the state they read.
struct TechnicianTestAccess {
    static void setProfile(TechnicianWorkspace &w, const std::optional<JSONValue> &p) { w.setProfile(p); }
    static void setSiteData(TechnicianWorkspace &w, const std::optional<JSONValue> &d) { w.setSiteData(d); }
    static void setSelectedSite(TechnicianWorkspace &w, const QString &site) { w.setSelectedSite(site); }
    static void setOnline(TechnicianWorkspace &w, bool online) { w.setOnline(online); }
    static void setOfflinePacket(TechnicianWorkspace &w, const std::optional<WorkerOfflinePacket> &p)
    {
        w.setOfflinePacket(p);
    }
    static void setFlushing(TechnicianWorkspace &w, bool flushing) { w.setFlushing(flushing); }
    static void setRefreshing(TechnicianWorkspace &w, bool refreshing) { w.setRefreshing(refreshing); }
    static void setQueueMutating(TechnicianWorkspace &w, bool mutating) { w.setQueueMutating(mutating); }
    static void setProfileExpiresAt(TechnicianWorkspace &w, const QDateTime &at) { w.setProfileExpiresAt(at); }
};

// The error text of a task that is expected to fail; "cancelled" for a
// cancellation and "(no failure)" when it succeeds.
template<typename T>
QString failureOf(QCoro::Task<T> &&task)
{
    try {
        runTask(std::move(task));
    } catch (const TarvelError &error) {
        return error.errorDescription();
    } catch (const CancelledError &) {
        return QStringLiteral("cancelled");
    }
    return QStringLiteral("(no failure)");
}

// A technician workspace over a private packet store, with sleeps the test
// sees.
class TechnicianTest : public ServiceBackedTest {
protected:
    static constexpr const char *avaEmail = "ava.brooks@greenline.example";
    static constexpr const char *avaPassword = "greenline-worker-24";

    void SetUp() override
    {
        ServiceBackedTest::SetUp();
        store = std::make_shared<WorkerOfflineStore>(storeFolder.filePath(QStringLiteral("TarvelWorkerOffline")));
    }

    void TearDown() override
    {
        finishPendingWrites();
        workspace.reset();
        ServiceBackedTest::TearDown();
    }

    TechnicianEnvironment environment(std::optional<QVariant> origin = std::nullopt)
    {
        TechnicianEnvironment env;
        env.configuredOrigin = origin ? *origin : QVariant(service->origin());
        env.store = store;
        env.clock = [this] { return clock; };
        env.sleep = [this](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            sleeps.append(duration);
            if (onSleep)
                onSleep(int(sleeps.size()));
            co_return;
        };
        return env;
    }

    TechnicianWorkspace &create(std::optional<QVariant> origin = std::nullopt)
    {
        if (workspace)
            finishPendingWrites();
        workspace = std::make_unique<TechnicianWorkspace>(environment(origin));
        return *workspace;
    }

    // A workspace whose client holds Ava's worker session (a site sign-in on
    // the service), with her profile loaded as a profile refresh leaves it.
    TechnicianWorkspace &signIn()
    {
        TechnicianWorkspace &w = create();
        const worker::Request login = worker::sessionCommand(worker::envelope(
            QStringLiteral("login"), worker::loginRecord(QStringLiteral("p-kings-park"), QString::fromLatin1(avaEmail),
                                                         QString::fromLatin1(avaPassword))));
        runTask(w.client()->send(login.path, login.method, login.body, login.headers));
        const worker::Request fetch = worker::profileFetch();
        const JSONValue profile
            = worker::decodeReply(runTask(w.client()->send(fetch.path, fetch.method, fetch.body, fetch.headers)).body);
        TechnicianTestAccess::setProfile(w, profile);
        TechnicianTestAccess::setProfileExpiresAt(w, worker::grantEnd(profile, clock));
        service->clearRequests();
        return w;
    }

    std::shared_ptr<WorkerOfflineStore> store;
    // Every sleep the workspace asked for, and what runs after each (given the count so far).
    QList<std::chrono::milliseconds> sleeps;
    std::function<void(int)> onSleep;
    std::unique_ptr<TechnicianWorkspace> workspace;
};
