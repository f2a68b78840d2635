#pragma once

#include "app/pellard_tarvel_app.h"
#include "app/technician_side.h"
#include "app/technician_workspace_side.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/model/task_cancellation.h"
#include "technician/store/technician_workspace.h"
#include "workspace/background_sync.h"
#include "workspace/workspace_fixture.h"

#include <QCoroSignal>
#include <QTest>

// The technician workspace as the shell sees it, in memory: the test sets its
// opening state and profile, and it records what the application asks of it.
class FakeTechnician : public TechnicianSide {
public:
    bool isStarting = false;
    bool profile = false;
    int starts = 0;
    int loopsStarted = 0;
    int loopsEnded = 0;
    QList<QUrl> openedLinks;
    QUrl waitingLink;

    void setStarting(bool starting)
    {
        isStarting = starting;
        emit startingChanged();
    }
    void setProfile(bool present)
    {
        profile = present;
        emit profileChanged();
    }
    int loopsRunning() const { return loopsStarted - loopsEnded; }

    bool starting() const override { return isStarting; }
    bool hasProfile() const override { return profile; }
    QCoro::Task<> start() override
    {
        ++starts;
        co_return;
    }
    QCoro::Task<> runRefreshLoop(std::shared_ptr<TaskCancellation> cancellation) override
    {
        QPointer<FakeTechnician> self(this);
        ++loopsStarted;
        if (!cancellation->isCancelled())
            co_await qCoro(cancellation.get(), &TaskCancellation::cancelled);
        if (self) // the cancellation arrives later, possibly after the application has gone
            ++loopsEnded;
    }
    QCoro::Task<> openLink(QUrl link) override
    {
        openedLinks.append(link);
        co_return;
    }
    void useOrigin(const QString &origin) override { APIClient::validateOrigin(origin); }
    QCoro::Task<APIReply> post(QString, QByteArray, RequestHeaders) override
    {
        throw TarvelError::message(QStringLiteral("No worker service in this test."));
        co_return {};
    }
    QCoro::Task<> refresh() override { co_return; }
    QString message() const override { return {}; }
    QUrl incomingLink() const override { return waitingLink; }
    void setIncomingLink(const QUrl &link) override { waitingLink = link; }
    QCoro::Task<> activate(QString, QString) override { co_return; }
};

// The application over a workspace of the stand-in service (see WorkspaceTest)
// and a fake technician side; its own background confirmation.
class AppTest : public WorkspaceTest {
protected:
    // The application around `made` (a workspace from create() or
    // createSignedIn()), created on its first use as the application does.
    // Each application starts on a device of its own: an empty keychain. Its
    // technician side is a FakeTechnician (in `technician`), or with
    // realTechnician a technician workspace of the stand-in service.
    PellardTarvelApp &makeApp(std::function<Workspace &()> made = {}, bool realTechnician = false)
    {
        app.reset();
        keychain = std::make_shared<MemoryKeychain>();
        setCurrentKeychain(keychain);
        PellardTarvelApp::Environment env;
        env.makeWorkspace = [this, made] {
            if (made)
                made();
            else
                create();
            return std::move(workspace);
        };
        env.makeTechnician = [this, realTechnician]() -> std::unique_ptr<TechnicianSide> {
            if (realTechnician) {
                TechnicianEnvironment workerEnv;
                workerEnv.configuredOrigin = QVariant(service->origin());
                workerEnv.store = std::make_shared<WorkerOfflineStore>(storeFolder.filePath("TarvelWorkerOffline"));
                workerEnv.clock = [this] { return clock; };
                return std::make_unique<TechnicianWorkspaceSide>(std::make_unique<TechnicianWorkspace>(workerEnv));
            }
            auto fake = std::make_unique<FakeTechnician>();
            technician = fake.get();
            return fake;
        };
        env.background = &background;
        app = std::make_unique<PellardTarvelApp>(env);
        return *app;
    }

    void TearDown() override
    {
        app.reset();
        WorkspaceTest::TearDown();
    }

    BackgroundSync background{std::chrono::seconds(30)};
    std::unique_ptr<PellardTarvelApp> app;
    FakeTechnician *technician = nullptr;
};
