// The application killed while a record is being edited, then started again:
// the device draft written before the kill is offered, restored and saved.

#include "editor_fixture.h"

#include <QProcess>

namespace {

class EditorKillTest : public EditorTest {};

} // namespace

TEST_F(EditorKillTest, AKillMidEditLeavesTheLastDraftToRestore)
{
    // The sign-in fills the keychain that the child copies further down, and the workspace stays
    // open to reopen the same record after the kill.
    Workspace &w = signIn(QStringLiteral("manager@greenline.example"));
    // The member's draft key exists before the launch, as after any earlier draft.
    runTask(vault->save(DraftEnvelope{w.user()->id, w.user()->company_id, w.user()->role, "projects", "warm-up", {}, {}, {},
                                      {}, clock, std::nullopt}));

    // Read after the sign-in and the draft save, so the child receives both the session and the
    // draft key. The child's keychain lives in memory, so a key first made there would die with it
    // and its draft could not be read here.
    QString keys;
    const QHash<QString, QByteArray> items = keychain->items();
    // Hex keeps arbitrary bytes clear of the tab and newline that the child splits on.
    for (auto it = items.begin(); it != items.end(); ++it)
        keys += it.key() + '\t' + QString::fromLatin1(it.value().toHex()) + '\n';
    // The child gets its own offline store, so the drafts folder is what carries the typed text
    // back.
    QTemporaryDir childStore;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TARVEL_CHILD_ORIGIN", service->origin());
    environment.insert("TARVEL_CHILD_CA", service->certificatePath());
    environment.insert("TARVEL_CHILD_DATA", childStore.path());
    environment.insert("TARVEL_CHILD_DRAFTS", vault->root());
    environment.insert("TARVEL_CHILD_KEYCHAIN", keys);
    environment.insert("TARVEL_CHILD_TEXT", "Western beds mulched");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QStringLiteral(EDITOR_KILL_CHILD), {});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(60000));
    // QProcess reports SIGKILL as a crash, while the child's early returns of 2, 3 or 4 count as
    // normal exits and explain themselves on standard error.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.readAllStandardOutput(), "written\n");

    auto editor = open(w, EditorDestination::newRecord("milestones", QStringLiteral("p-kings-park")));
    ASSERT_TRUE(editor->showRestore());
    editor->restoreDeviceDraft();
    // The second text was typed after the last write and died with the child, so the first one
    // comes back.
    EXPECT_EQ(editor->values().value("name"), QJsonValue("Western beds mulched"));
    // Drops the requests logged so far, so the count below covers the submit alone.
    service->clearRequests();
    runTask(editor->submitRecord(false));
    EXPECT_EQ(editor->error(), "");
    EXPECT_EQ(closings, 1);
    const QList<QJsonObject> saved = bodiesTo("/api/data");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].value("record").toObject().value("name"), QJsonValue("Western beds mulched"));
    EXPECT_FALSE(QFile::exists(draftFile(*w.user(), "milestones", "new:p-kings-park")));
}
