// The stand-in service of trial runs as scripts/run starts it (a process of
// its own keeping its data in the trial folder) and the app's workspace, both
// ended with work queued offline and started again.

#include "workspace_fixture.h"

#include "support/standin_process.h"

#include <gmock/gmock.h>

using Access = WorkspaceTestAccess;
using testing::HasSubstr;

namespace {

class KeptServiceTest : public QueueTest {
protected:
    void TearDown() override
    {
        QueueTest::TearDown();
        standin.stop();
    }

    // The app started against the stand-in: its stored sign-in and work
    // read, then a refresh that sends what waits.
    Workspace &startApp()
    {
        Workspace &w = create(QVariant(standin.origin()));
        runTask(w.start());
        return w;
    }

    // The records of the module on the stand-in whose member `key` has the text `value`.
    QList<QJsonObject> onStandin(Workspace &w, const QString &module, const QString &key, const QString &value)
    {
        const Record sync = json::parseObject(
            runTask(w.client()->send(QStringLiteral("/api/sync"), QStringLiteral("GET"), std::nullopt, {.companyID = company}))
                .body);
        QList<QJsonObject> found;
        for (const QJsonValue &record : json::lookup(json::lookup(sync, "data"), module).toArray())
            if (json::text(record.toObject().value(key)) == value)
                found.append(record.toObject());
        return found;
    }

    QTemporaryDir trial;
    StandinProcess standin;
};

// A supervisor downloads King's Park and, offline, changes a task and writes
// a diary; the app quits and scripts/run is killed with its service. Both
// start again: the stored sign-in holds, and each change lands on the site
// download and the task version the service gave before, once; the next
// start after another kill finds them confirmed and sends nothing again.
TEST_F(KeptServiceTest, WorkQueuedOfflineLandsOnceWhenTheAppAndTheServiceStartAgain)
{
    const QString kept = trial.filePath(QStringLiteral("service-data.json"));
    ASSERT_TRUE(standin.start({QStringLiteral("--keep"), kept})) << standin.errors().toStdString();
    const QStringList again{QStringLiteral("--keep"), kept, QStringLiteral("--port"), QString::number(standin.port())};

    Workspace &w = create(QVariant(standin.origin()));
    runTask(w.client()->send(QStringLiteral("/api/sign-in"), QStringLiteral("POST"),
                             QByteArray(R"({"email":"supervisor@greenline.example","password":"greenline-supervisor-24",)"
                                        R"("access_id":"a-supervisor-greenline"})"),
                             {.contentType = QStringLiteral("application/json")}));
    runTask(w.refresh(true));
    ASSERT_TRUE(w.user().has_value()) << w.message().toStdString();
    runTask(w.downloadSite(kingsPark));
    ASSERT_EQ(w.offlineSites().size(), 1);

    Access::setOnline(w, false);
    const Record before = *w.record(QStringLiteral("tasks"), QStringLiteral("t-1"));
    Record edit = before;
    edit.remove(QStringLiteral("updated_at"));
    edit.insert(QStringLiteral("name"), QStringLiteral("Mulch the western beds, changed offline"));
    edit.insert(QStringLiteral("expected_updated_at"), before.value(QStringLiteral("updated_at")));
    runTask(w.save(QStringLiteral("tasks"), QStringLiteral("save"), edit, QStringLiteral("kept-edit")));
    clock = clock.addSecs(1);
    runTask(w.save(QStringLiteral("diaries"), QStringLiteral("save"), site(R"({"notes":"Written before a restart"})"),
                   QStringLiteral("kept-diary")));
    for (const char *id : {"kept-edit", "kept-diary"})
        ASSERT_EQ(find(w, QString::fromLatin1(id)).state.toStdString(), SubmissionState::saved.toStdString()) << id;
    workspace.reset();
    standin.stop(SIGKILL);

    ASSERT_TRUE(standin.start(again)) << standin.errors().toStdString();
    EXPECT_THAT(standin.errors().toStdString(), HasSubstr("continuing from the data kept in"));
    Workspace &restarted = startApp();
    ASSERT_TRUE(restarted.user().has_value()) << "the stored sign-in holds: " << restarted.message().toStdString();
    for (const char *id : {"kept-edit", "kept-diary"}) {
        const LocalSubmission sent = find(restarted, QString::fromLatin1(id));
        EXPECT_EQ(sent.state.toStdString(), SubmissionState::confirmed.toStdString()) << id << ": " << sent.error.toStdString();
    }
    const auto landedOnce = [&](Workspace &on) {
        const QList<QJsonObject> tasks = onStandin(on, QStringLiteral("tasks"), QStringLiteral("id"), QStringLiteral("t-1"));
        ASSERT_EQ(tasks.size(), 1);
        EXPECT_EQ(tasks[0].value(QStringLiteral("name")).toString().toStdString(), "Mulch the western beds, changed offline");
        EXPECT_NE(tasks[0].value(QStringLiteral("updated_at")).toString(), before.value(QStringLiteral("updated_at")).toString());
        EXPECT_EQ(onStandin(on, QStringLiteral("diaries"), QStringLiteral("notes"), QStringLiteral("Written before a restart")).size(), 1);
    };
    landedOnce(restarted);

    // What the app was told was confirmed outlives another kill, and nothing is sent twice.
    workspace.reset();
    standin.stop(SIGKILL);
    ASSERT_TRUE(standin.start(again)) << standin.errors().toStdString();
    Workspace &third = startApp();
    ASSERT_TRUE(third.user().has_value()) << third.message().toStdString();
    for (const char *id : {"kept-edit", "kept-diary"})
        EXPECT_EQ(find(third, QString::fromLatin1(id)).state.toStdString(), SubmissionState::confirmed.toStdString()) << id;
    landedOnce(third);
}

} // namespace
