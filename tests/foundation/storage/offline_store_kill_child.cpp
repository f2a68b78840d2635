// A store that is killed while it runs, for the replacement test: opens the
// offline store of a folder, saves some submissions (they stay in the log),
// says "ready" and waits for the test to change the folder and kill it
// (SIGKILL) before its next access. The test passes:
//   TARVEL_CHILD_DATA      the offline store's folder
//   TARVEL_CHILD_KEYCHAIN  the keychain items, one "account<TAB>hex bytes" a line
//   TARVEL_CHILD_SAVES     the ids of the submissions to save, separated by spaces

#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto keychain = std::make_shared<MemoryKeychain>();
    for (const QString &line : qEnvironmentVariable("TARVEL_CHILD_KEYCHAIN").split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(u'\t');
        keychain->save(QByteArray::fromHex(line.mid(tab + 1).toLatin1()), line.left(tab));
    }
    setCurrentKeychain(keychain);

    OfflineStore store(qEnvironmentVariable("TARVEL_CHILD_DATA"));
    const WorkspaceUser user{QStringLiteral("u1"), QStringLiteral("Ana"), QStringLiteral("ana@example.com"),
                             QStringLiteral("manager"), QStringLiteral("c1"), QStringLiteral("Green Co"), 0};
    try {
        runTask(store.loadSubmissions(user, QStringLiteral("https://work.example")));
        for (const QString &id : qEnvironmentVariable("TARVEL_CHILD_SAVES").split(u' ', Qt::SkipEmptyParts)) {
            LocalSubmission submission;
            submission.id = id;
            submission.user = user.id;
            submission.company = user.company_id;
            submission.role = user.role;
            submission.project = QStringLiteral("p1");
            submission.entity = QStringLiteral("tasks");
            submission.record = Record{{"title", "Mow"}};
            submission.lease = QStringLiteral("L1");
            submission.createdAt = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
            runTask(store.saveCommand(submission, user, QStringLiteral("https://work.example")));
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "offline_store_kill_child: %s\n", error.what());
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::getchar(); // until the test kills it
    return 0;
}
