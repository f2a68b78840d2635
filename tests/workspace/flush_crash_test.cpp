// The application killed at each step of a flush and started again: no
// submission is lost or sent twice. Each launch is a child process
// (flush_crash_child) over the same offline store, against the stand-in
// service of this test.

#include "workspace_fixture.h"

#include <QProcess>
#include <QTest>
#include <csignal>

using Access = WorkspaceTestAccess;
using namespace std::chrono_literals;

namespace {

class FlushCrashTest : public QueueTest {
protected:
    // Where the child is killed: by itself when its queue shows a state, or
    // by this test when the service has received a request.
    struct Kill {
        const char *name;
        QString stopAt; // "<state>|<submission suffix>"
        QByteArray path; // kill once a request to this path carries the key
        QString keySuffix;
        // Scripts the service; a request held at the gate stays in flight until the kill.
        std::function<void(standin::Service &, const std::shared_ptr<standin::ReleaseGate> &)> script;
        int requestsBefore = 0; // requests to the path to let through first (key not compared)
    };

    QProcess *launch(const QString &data, const QString &stopAt)
    {
        QString keys;
        const QHash<QString, QByteArray> items = keychain->items();
        for (auto it = items.begin(); it != items.end(); ++it)
            keys += it.key() + '\t' + QString::fromLatin1(it.value().toHex()) + '\n';
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TARVEL_CHILD_ORIGIN", service->origin());
        environment.insert("TARVEL_CHILD_CA", service->certificatePath());
        environment.insert("TARVEL_CHILD_DATA", data);
        environment.insert("TARVEL_CHILD_KEYCHAIN", keys);
        environment.insert("TARVEL_CHILD_STOP_AT", stopAt);
        auto *child = new QProcess;
        child->setProcessEnvironment(environment);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(QStringLiteral(FLUSH_CRASH_CHILD), {});
        EXPECT_TRUE(child->waitForStarted(10000));
        return child;
    }

    bool sawRequest(const Kill &kill, const QString &tag) const
    {
        const QList<standin::LoggedRequest> requests = requestsTo(kill.path);
        if (kill.keySuffix.isEmpty())
            return requests.size() > kill.requestsBefore;
        for (const standin::LoggedRequest &request : requests)
            if (request.header("Idempotency-Key") == (tag + kill.keySuffix).toUtf8())
                return true;
        return false;
    }
};

TEST_F(FlushCrashTest, KilledAtEachStepOfAFlushNothingIsLostOrDoubled)
{
    const Kill kills[] = {
        {"before-sending", "Uploading|-A"},
        {"request-not-yet-applied", {}, "/api/offline/commands", "-A",
         [](standin::Service &s, const auto &gate) { s.scriptReply("/api/offline/commands", {.gate = gate}); }},
        {"applied-reply-lost", {}, "/api/offline/commands", "-A",
         [](standin::Service &s, const auto &gate) {
             s.scriptReply("/api/offline/commands", {.gate = gate, .afterService = true});
         }},
        {"confirmed", "Confirmed|-A"},
        {"linked-before-sending", "Uploading|-B"},
        {"photo-applied-reply-lost", {}, "/api/photo", "-C",
         [](standin::Service &s, const auto &gate) { s.scriptReply("/api/photo", {.gate = gate, .afterService = true}); }},
        {"photo-confirmed", "Confirmed|-C"},
        {"closing-refresh", {}, "/api/sync", {},
         [](standin::Service &s, const auto &gate) {
             s.scriptReply("/api/sync", {});
             s.scriptReply("/api/sync", {.gate = gate});
         },
         1},
    };
    for (const Kill &kill : kills) {
        SCOPED_TRACE(kill.name);
        const QString tag = QStringLiteral("crash-") + kill.name;
        Workspace &w = freshReady();
        queueFamily(w, tag);
        const WorkspaceUser member = *w.user();
        const QString origin = w.originText();
        const QString data = folders.back()->path();
        workspace.reset();
        service->clearRequests();
        service->clearScripts();
        const auto gate = std::make_shared<standin::ReleaseGate>();
        if (kill.script)
            kill.script(*service, gate);

        // The launch that is killed.
        const QString stopAt = kill.stopAt.isEmpty() ? QString() : kill.stopAt.section('|', 0, 0) + '|' + tag
                + kill.stopAt.section('|', 1);
        std::unique_ptr<QProcess> child(launch(data, stopAt));
        if (kill.path.isEmpty()) {
            ASSERT_TRUE(child->waitForFinished(30000));
        } else {
            ASSERT_TRUE(waitUntil([&] { return sawRequest(kill, tag); }, 30000));
            ::kill(pid_t(child->processId()), SIGKILL);
            ASSERT_TRUE(child->waitForFinished(10000));
        }
        EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);

        // Started again until it finishes its work.
        service->clearScripts();
        child.reset(launch(data, {}));
        ASSERT_TRUE(child->waitForFinished(30000));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0);
        // The request of the killed launch held in flight lands now.
        gate->open();
        ASSERT_TRUE(waitUntil([&] { return service->requestsInFlight() == 0; }));

        // The device's queue as the launches left it.
        Workspace &check = create();
        Access::setUser(check, member);
        runTask(check.reloadLocalWork());
        EXPECT_EQ(check.originText(), origin);
        expectFamilyOnceOnService(check, tag);
        workspace.reset();
    }
}

// A saved correction and the hold on the original it replaces survive the
// application killed while the correction is sent, and the start after it:
// the service gets the correction alone, and the original stays held.
TEST_F(FlushCrashTest, AHeldOriginalStaysHeldThroughAKill)
{
    Workspace &w = freshReady();
    queue(w, "tasks", site(R"({"title":"Kill original"})"), "kill-original");
    runTask(w.holdForCorrection("kill-original"));
    Access::setOnline(w, false);
    runTask(w.save("tasks", "save", site(R"({"title":"Kill corrected"})"), "kill-correction", "kill-original"));
    const WorkspaceUser member = *w.user();
    const QString data = folders.back()->path();
    workspace.reset();
    service->clearRequests();

    std::unique_ptr<QProcess> child(launch(data, QStringLiteral("Uploading|kill-correction")));
    ASSERT_TRUE(child->waitForFinished(30000));
    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
    child.reset(launch(data, {}));
    ASSERT_TRUE(child->waitForFinished(30000));
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);

    Workspace &check = create();
    Access::setUser(check, member);
    runTask(check.reloadLocalWork());
    EXPECT_EQ(find(check, "kill-correction").state, SubmissionState::confirmed);
    EXPECT_TRUE(Workspace::isHeldForCorrection(find(check, "kill-original")));
    // Its correction opened again and closed unsaved: still held.
    runTask(check.releaseFromCorrection("kill-original"));
    EXPECT_TRUE(Workspace::isHeldForCorrection(find(check, "kill-original")));
    EXPECT_EQ(onService("tasks", "title", "Kill corrected").size(), 1);
    EXPECT_TRUE(onService("tasks", "title", "Kill original").isEmpty());
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"kill-correction"});
    workspace.reset();
}

} // namespace
