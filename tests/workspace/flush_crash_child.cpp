// One launch of the company workspace for the crash tests: starts, which
// refreshes and flushes the queue on the device, prints the queue and exits.
// The test that runs it starts the stand-in service and passes:
//   TARVEL_CHILD_ORIGIN    the service's origin
//   TARVEL_CHILD_CA        the service's certificate (PEM)
//   TARVEL_CHILD_DATA      the offline store's folder
//   TARVEL_CHILD_KEYCHAIN  the keychain items, one "account<TAB>hex bytes" a line
//   TARVEL_CHILD_STOP_AT   optional "<state>|<submission id>": the process kills
//                          itself (SIGKILL) as soon as the queue shows it

#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "foundation/transport/api_client.h"
#include "support/test_support.h"
#include "workspace/connectivity_monitor.h"
#include "workspace/workspace.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString origin = qEnvironmentVariable("TARVEL_CHILD_ORIGIN");
    if (origin.isEmpty() || !trustCertificateFile(qEnvironmentVariable("TARVEL_CHILD_CA"))) {
        std::fprintf(stderr, "flush_crash_child: set TARVEL_CHILD_ORIGIN and TARVEL_CHILD_CA\n");
        return 2;
    }
    const auto keychain = std::make_shared<MemoryKeychain>();
    for (const QString &line : qEnvironmentVariable("TARVEL_CHILD_KEYCHAIN").split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        keychain->save(QByteArray::fromHex(line.mid(tab + 1).toLatin1()), line.left(tab));
    }
    setCurrentKeychain(keychain);

    WorkspaceEnvironment environment;
    environment.configuredOrigin = QVariant(origin);
    environment.store = std::make_shared<OfflineStore>(qEnvironmentVariable("TARVEL_CHILD_DATA"));
    environment.connectivity = new ManualConnectivityMonitor;
    Workspace workspace(environment);

    const QStringList stopAt = qEnvironmentVariable("TARVEL_CHILD_STOP_AT").split(QLatin1Char('|'));
    if (stopAt.size() == 2) {
        QObject::connect(&workspace, &Workspace::submissionsChanged, &workspace, [&] {
            for (const LocalSubmission &submission : workspace.submissions())
                if (submission.id == stopAt[1] && submission.state == stopAt[0])
                    std::raise(SIGKILL);
        });
    }

    runTask(workspace.start());
    for (const LocalSubmission &submission : workspace.submissions())
        std::printf("%s\t%s\t%s\n", qPrintable(submission.id), qPrintable(submission.state),
                    qPrintable(submission.serverID));
    return 0;
}
