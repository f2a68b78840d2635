// tarvel-standin: the stand-in workspace service for trial runs.
//   tarvel-standin --ready-file FILE [--data FILE] [--port N] [--scale TASKS] [--keep FILE [--fresh]] [--quiet]
//                  [--with-parent]
//   tarvel-standin --accounts [--data FILE]
// Once listening it writes its origin (line 1) and the path of its certificate
// PEM (line 2) to FILE, then serves until SIGINT or SIGTERM. With --keep it
// keeps its data in that file between runs, starting from what it holds
// (--fresh: from the sample data again). With --accounts it prints the data's
// sign-ins, each with its own password, and ends. With --with-parent it also
// stops when the process that started it ends, however it ends.

#include "standin_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <csignal>
#include <cstdio>
#include <exception>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// One line per account that can sign in: "email / password (role)"; a member's
// role is the one of their first company, a field worker's "field technician".
int printAccounts(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tarvel-standin: cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QJsonObject data = QJsonDocument::fromJson(file.readAll()).object();
    const auto print = [](const QJsonObject &account, const QString &role) {
        const QString password = account.value(QLatin1String("password")).toString();
        if (password.isEmpty())
            return;
        std::printf("%s / %s (%s)\n", qPrintable(account.value(QLatin1String("email")).toString()),
                    qPrintable(password), qPrintable(role));
    };
    for (const QJsonValue &member : data.value(QLatin1String("members")).toArray()) {
        const QJsonArray accesses = member[QLatin1String("accesses")].toArray();
        print(member.toObject(), accesses.isEmpty() ? QString() : accesses.at(0)[QLatin1String("role")].toString());
    }
    for (const QJsonValue &worker : data.value(QLatin1String("workers")).toArray())
        print(worker.toObject(), QStringLiteral("field technician"));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const pid_t parent = getppid();
    // Blocked before any thread starts, so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in workspace service on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption readyFile(QStringLiteral("ready-file"),
                                       QStringLiteral("Write the origin and the certificate path here when listening."),
                                       QStringLiteral("file"));
    const QCommandLineOption dataFile(QStringLiteral("data"), QStringLiteral("JSON data to start from."),
                                      QStringLiteral("file"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (default: any free one)."),
                                  QStringLiteral("n"));
    const QCommandLineOption scale(QStringLiteral("scale"),
                                   QStringLiteral("Add a big company's data to the sample company: this many tasks, "
                                                  "a fifth as many diaries, timesheets and work areas, a tenth as many "
                                                  "inspections and defects."),
                                   QStringLiteral("tasks"));
    const QCommandLineOption keep(QStringLiteral("keep"),
                                  QStringLiteral("Keep the service's data in this file between runs: start from what "
                                                 "it holds, and write it after each change."),
                                  QStringLiteral("file"));
    const QCommandLineOption fresh(QStringLiteral("fresh"),
                                   QStringLiteral("With --keep: start from the sample data again, replacing the kept data."));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Do not print each request."));
    const QCommandLineOption withParent(
        QStringLiteral("with-parent"),
        QStringLiteral("Stop when the process that started this one ends (a trial run killed outright leaves no "
                       "service behind holding its kept data)."));
    const QCommandLineOption accounts(QStringLiteral("accounts"),
                                      QStringLiteral("Print the sign-ins of the data, each with its password, and end."));
    parser.addOptions({readyFile, dataFile, port, scale, keep, fresh, quiet, withParent, accounts});
    parser.process(app);
    if (parser.isSet(accounts))
        return printAccounts(parser.isSet(dataFile) ? parser.value(dataFile) : standin::Service::sampleDataPath());
    if (!parser.isSet(readyFile)) {
        std::fputs("tarvel-standin: --ready-file is required\n", stderr);
        return 2;
    }

    // The parent's end arrives as SIGTERM, which the wait below takes as a stop.
    if (parser.isSet(withParent) && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)) {
        std::fputs("tarvel-standin: the process that started it has ended\n", stderr);
        return 1;
    }

    standin::Options options;
    options.dataFile = parser.value(dataFile);
    options.verbose = !parser.isSet(quiet);
    options.keptFile = parser.value(keep);
    options.fresh = parser.isSet(fresh);
    if (options.fresh && options.keptFile.isEmpty()) {
        std::fputs("tarvel-standin: --fresh goes with --keep\n", stderr);
        return 2;
    }
    if (parser.isSet(port)) {
        bool ok = false;
        const uint number = parser.value(port).toUInt(&ok);
        if (!ok || number == 0 || number > 65535) {
            std::fputs("tarvel-standin: --port needs a number from 1 to 65535\n", stderr);
            return 2;
        }
        options.port = quint16(number);
    }

    if (parser.isSet(scale)) {
        bool ok = false;
        const int tasks = parser.value(scale).toInt(&ok);
        if (!ok || tasks < 0 || tasks > 1'000'000) {
            std::fputs("tarvel-standin: --scale needs a number of tasks from 0 to 1000000\n", stderr);
            return 2;
        }
        options.scale = tasks;
    }

    try {
        standin::Service service(options);
        QSaveFile ready(parser.value(readyFile));
        if (!ready.open(QIODevice::WriteOnly)
            || ready.write((service.origin() + QLatin1Char('\n') + service.certificatePath() + QLatin1Char('\n')).toUtf8()) < 0
            || !ready.commit()) {
            std::fprintf(stderr, "tarvel-standin: cannot write %s\n", qPrintable(parser.value(readyFile)));
            return 1;
        }
        std::fprintf(stderr, "tarvel-standin: listening on %s\n", qPrintable(service.origin()));
        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tarvel-standin: %s\n", error.what());
        return 1;
    }
    return 0;
}
