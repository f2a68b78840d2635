// One launch of the application's record editor for the kill test: signs in
// from the stored session, opens a new milestone of King's Park, types the
// text, waits for the device draft to be written, types more and kills itself
// (SIGKILL) before that change is written. The test passes:
//   TARVEL_CHILD_ORIGIN    the service's origin
//   TARVEL_CHILD_CA        the service's certificate (PEM)
//   TARVEL_CHILD_DATA      the offline store's folder
//   TARVEL_CHILD_DRAFTS    the device drafts' folder
//   TARVEL_CHILD_KEYCHAIN  the keychain items, one "account<TAB>hex bytes" a line
//   TARVEL_CHILD_TEXT      what is typed into the milestone's name

#include "editor/record_editor.h"
#include "foundation/storage/draft_vault.h"
#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "foundation/transport/api_client.h"
#include "support/test_support.h"
#include "workspace/connectivity_monitor.h"
#include "workspace/workspace.h"

#include <QGuiApplication>
#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString origin = qEnvironmentVariable("TARVEL_CHILD_ORIGIN");
    if (origin.isEmpty() || !trustCertificateFile(qEnvironmentVariable("TARVEL_CHILD_CA"))) {
        std::fprintf(stderr, "editor_kill_child: set TARVEL_CHILD_ORIGIN and TARVEL_CHILD_CA\n");
        return 2;
    }
    const auto keychain = std::make_shared<MemoryKeychain>();
    for (const QString &line : qEnvironmentVariable("TARVEL_CHILD_KEYCHAIN").split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        keychain->save(QByteArray::fromHex(line.mid(tab + 1).toLatin1()), line.left(tab));
    }
    setCurrentKeychain(keychain);
    DraftVault::setShared(std::make_shared<DraftVault>(qEnvironmentVariable("TARVEL_CHILD_DRAFTS")));

    WorkspaceEnvironment environment;
    environment.configuredOrigin = QVariant(origin);
    environment.store = std::make_shared<OfflineStore>(qEnvironmentVariable("TARVEL_CHILD_DATA"));
    environment.connectivity = new ManualConnectivityMonitor;
    Workspace workspace(environment);
    runTask(workspace.start());
    if (!workspace.user()) {
        std::fprintf(stderr, "editor_kill_child: not signed in\n");
        return 3;
    }

    RecordEditor editor;
    editor.setWorkspace(&workspace);
    editor.setDestination(EditorDestination::newRecord(QStringLiteral("milestones"), QStringLiteral("p-kings-park")));
    runTask(editor.loadEditorState());
    editor.setText(QStringLiteral("name"), qEnvironmentVariable("TARVEL_CHILD_TEXT"));
    if (!waitUntil([&] { return editor.deviceSavedAt().has_value() || !editor.error().isEmpty(); }, 10000)
        || !editor.error().isEmpty()) {
        std::fprintf(stderr, "editor_kill_child: no draft written: %s\n", qPrintable(editor.error()));
        return 4;
    }
    std::printf("written\n");
    std::fflush(stdout);
    editor.setText(QStringLiteral("name"), QStringLiteral("typed after the last write"));
    std::raise(SIGKILL);
    return 0;
}
