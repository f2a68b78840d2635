#include "bench_support.h"
#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "foundation/storage/secret_service_keychain.h"
#include "foundation/transport/api_client.h"
#include "service/standin_service.h"
#include "support/test_support.h"
#include "ui/appearance.h"
#include "workspace/connectivity_monitor.h"
#include "workspace/workspace.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// The application's start to its first screen, against a minimal Qt Quick
// window started the same way on the same display, run in turn
// (bench_support.h): each start is timed from its launch to the moment the
// program prints the first frame of its first screen was shown (quitting after
// it is not start), "ratio" is the time against the window's, and the memory
// counters give the peak resident size (VmHWM) of each until then and their
// difference.
//
// SignedInStartToToday is the start of every working day: a manager who
// signed in yesterday to one company (the sample company with 5,000 or 10,000
// tasks of a big company and their diaries, timesheets and the rest), synced
// with the stand-in service and downloaded the working site, starts the
// application with the stored session while the service runs, as the server
// does. It is timed to the first frame of Today drawn from what is stored (the
// opening screen shown while the stored sign-in is read does not count); the
// sync the start begins goes on after it. Each program keeps its cache folder
// across its starts (warmed by one start before timing), as yesterday's start
// left it. Without a graphics processor the application draws with the scene
// graph's software renderer while the minimal window keeps Qt's default; the
// "same_renderer" counters time the minimal window drawn as the application
// draws too (the renderer's share of the ratio). It needs the session's
// keyring, where the application keeps its sign-in (run it under
// scripts/with-keyring, as the tests run).
//
// The others start on the sign-in screen, with a fresh home folder each time,
// so no saved account helps either. ColdStartToFirstFrame starts each with
// empty caches too, as the very first start after installing;
// ColdStartWithKeptCaches keeps each program's cache folder across its starts,
// as a desktop keeps the graphics driver's compiled shaders from one start to
// the next. The last two start the same window made with Qt Quick Controls
// (one button) instead of the application, against the plain one: the share of
// the ratio the controls library takes before any screen of ours.
//
//   dbus-run-session -- scripts/with-keyring xvfb-run -a build-bench/bench/start_bench --benchmark_min_time=5

extern char **environ;

namespace {

struct Run {
    bool ok = false;
    double peakMB = 0;
    std::chrono::steady_clock::duration toFirstFrame{};
};

// The number after `label` on its line of a program's output.
std::optional<qlonglong> printedValue(const QByteArray &output, const QByteArray &label)
{
    for (const QByteArray &line : output.split('\n')) {
        if (!line.startsWith(label + ' '))
            continue;
        bool ok = false;
        const qlonglong value = line.mid(label.size() + 1).trimmed().toLongLong(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

// Runs the program to its end: the time from its launch to its first frame,
// and its peak resident size until then.
Run launch(const char *program, const std::vector<const char *> &arguments, const QByteArray &home,
           const QByteArray &cache, const std::vector<QByteArray> &extra)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program));
    for (const char *argument : arguments)
        argv.push_back(const_cast<char *>(argument));
    argv.push_back(nullptr);
    std::vector<QByteArray> variables;
    for (char **variable = environ; *variable; ++variable) {
        const QByteArray text(*variable);
        const QByteArray name = text.left(text.indexOf('=') + 1);
        const bool replaced = std::any_of(extra.begin(), extra.end(),
                                          [&name](const QByteArray &variable) { return variable.startsWith(name); });
        if (!replaced && name != "HOME=" && name != "XDG_DATA_HOME=" && name != "XDG_CONFIG_HOME="
            && name != "XDG_CACHE_HOME=")
            variables.push_back(text);
    }
    variables.insert(variables.end(), extra.begin(), extra.end());
    variables.push_back("HOME=" + home);
    variables.push_back("XDG_DATA_HOME=" + home + "/data");
    variables.push_back("XDG_CONFIG_HOME=" + home + "/config");
    variables.push_back("XDG_CACHE_HOME=" + cache);
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    int output[2];
    if (pipe(output) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    pid_t child = 0;
    const auto launched = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&child, program, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    QByteArray printed;
    char buffer[4096];
    for (ssize_t size; spawned == 0 && (size = read(output[0], buffer, sizeof buffer)) != 0;) {
        if (size > 0)
            printed.append(buffer, size);
        else if (errno != EINTR)
            break;
    }
    close(output[0]);
    if (spawned != 0)
        return {};
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return {};
    // The moment on the steady clock, and the peak as the program read it:
    // the kernel's resource usage of a child counts the memory of the process
    // that started it too.
    const std::optional<qlonglong> shownAt = printedValue(printed, "first-frame");
    const std::optional<qlonglong> peakKB = printedValue(printed, "peak-memory");
    const std::chrono::steady_clock::time_point shown{std::chrono::nanoseconds(shownAt.value_or(0))};
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && shownAt && peakKB && *peakKB > 0
                    && shown > launched;
    return {ok, double(peakKB.value_or(0)) / 1024.0, ok ? shown - launched : std::chrono::steady_clock::duration{}};
}

// A program started with its arguments.
struct Program {
    const char *path;
    std::vector<const char *> arguments;
};

const Program application{TARVEL_APP, {"--first-frame"}};
const Program minimalWindow{TARVEL_START_PEER, {}};
// The minimal window made with Qt Quick Controls, as the application's windows
// are: what the controls library alone adds to a start.
const Program controlsWindow{TARVEL_START_PEER, {"--controls"}};

// `ours` against the minimal window. Each start gets a fresh home; `appCache`
// and `peerCache` name the cache folder each program keeps, or none for a
// fresh one each time.
// The mean peak memory of the application's and the floor's starts, and the
// application's extra over the floor.
void reportPeaks(benchmark::State &state, double appMB, double peerMB, int runs)
{
    if (runs == 0)
        return;
    state.counters["peak_MB"] = appMB / runs;
    state.counters["floor_peak_MB"] = peerMB / runs;
    state.counters["extra_MB"] = (appMB - peerMB) / runs;
}

void startToFirstFrame(benchmark::State &state, const Program &ours, const QTemporaryDir *appCache,
                       const QTemporaryDir *peerCache)
{
    double appMB = 0;
    double peerMB = 0;
    int runs = 0;
    bool failed = false;
    const auto start = [](const Program &program, const QTemporaryDir *cache) {
        QTemporaryDir home;
        const QByteArray cacheFolder = (cache ? cache->path() : home.path() + QStringLiteral("/cache")).toUtf8();
        return launch(program.path, program.arguments, home.path().toUtf8(), cacheFolder, {});
    };
    const auto timed = [&failed](const Run &run, double &peakMB) {
        failed = failed || !run.ok;
        peakMB += run.peakMB;
        return run.toFirstFrame;
    };
    if (appCache) {
        start(ours, appCache);
        start(minimalWindow, peerCache);
    }
    compareMeasured(
        state, [&] { return timed(start(ours, appCache), appMB); },
        [&] { return timed(start(minimalWindow, peerCache), peerMB); }, [&] { ++runs; });
    if (failed)
        state.SkipWithError("a start did not reach its first frame");
    reportPeaks(state, appMB, peerMB, runs);
}

// Each program keeps its own cache folder across its starts.
void withKeptCaches(benchmark::State &state, const Program &ours)
{
    const QTemporaryDir oursCache;
    const QTemporaryDir peerCache;
    startToFirstFrame(state, ours, &oursCache, &peerCache);
}

void ColdStartToFirstFrame(benchmark::State &state)
{
    startToFirstFrame(state, application, nullptr, nullptr);
}

void ColdStartWithKeptCaches(benchmark::State &state)
{
    withKeptCaches(state, application);
}

void ControlsWindowToFirstFrame(benchmark::State &state)
{
    startToFirstFrame(state, controlsWindow, nullptr, nullptr);
}

void ControlsWindowWithKeptCaches(benchmark::State &state)
{
    withKeptCaches(state, controlsWindow);
}

// A manager's home folder and keyring after a day's work: signed in to one
// company, with a working site chosen and the company's data stored by a sync
// against the stand-in service, which serves on its own threads meanwhile.
class SignedInHome {
public:
    explicit SignedInHome(int tasks) : m_service(standin::Options{.scale = tasks}) {}

    // Signs in and syncs as the application would; the error, or empty.
    QString prepare()
    {
        if (qEnvironmentVariable("TARVEL_SECRET_SERVICE") != QLatin1String("1"))
            return QStringLiteral("needs the session's keyring (run under scripts/with-keyring)");
        if (!m_home.isValid() || !m_cache.isValid())
            return QStringLiteral("no temporary folder");
        if (!trustCertificateFile(m_service.certificatePath()))
            return QStringLiteral("the stand-in's certificate was not trusted");
        // Where the application keeps its data: its names and this home's folders.
        const QString previousName = QCoreApplication::applicationName();
        const QString previousOrganisation = QCoreApplication::organizationName();
        QCoreApplication::setApplicationName(QStringLiteral("Pellard Tarvel"));
        QCoreApplication::setOrganizationName(QStringLiteral("Pellard Tarvel"));
        std::vector<std::pair<QByteArray, QByteArray>> saved;
        for (const QByteArray &variable : variables()) {
            const QByteArray name = variable.left(variable.indexOf('='));
            saved.emplace_back(name, qgetenv(name.constData()));
            qputenv(name.constData(), variable.mid(name.size() + 1));
        }
        QString error;
        try {
            setCurrentKeychain(std::make_shared<SecretServiceKeychain>());
            const QString origin = m_service.origin();
            const QString token = m_service.openSession(manager, company);
            const APIClient probe(APIClient::validateOrigin(origin), std::nullopt, QStringLiteral("pellard_session"));
            saveKeychainItem(token.toUtf8(), probe.key());
            WorkspaceEnvironment environment;
            environment.configuredOrigin = QVariant(origin);
            environment.store = std::make_shared<OfflineStore>(OfflineStore::defaultRoot());
            environment.connectivity = new ManualConnectivityMonitor;
            Workspace workspace(std::move(environment));
            runTask(workspace.refresh(true));
            const QString site = m_service.records(company, QStringLiteral("projects")).at(0)[u"id"].toString();
            if (workspace.signedIn()) {
                workspace.selectSite(site);
                runTask(workspace.downloadSite(site));
            }
            if (!workspace.signedIn() || !workspace.hasUsableOfflineSite())
                error = QStringLiteral("the working site was not downloaded: ") + workspace.message();
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        }
        setCurrentKeychain(nullptr);
        for (const auto &[name, value] : saved)
            qputenv(name.constData(), value);
        QCoreApplication::setApplicationName(previousName);
        QCoreApplication::setOrganizationName(previousOrganisation);
        return error;
    }

    // The application's environment: this home's folders, the stand-in as its server.
    std::vector<QByteArray> variables() const
    {
        const QByteArray home = m_home.path().toUtf8();
        return {"HOME=" + home,
                "XDG_DATA_HOME=" + home + "/data",
                "XDG_CONFIG_HOME=" + home + "/config",
                "XDG_CACHE_HOME=" + m_cache.path().toUtf8(),
                "PELLARD_API_ORIGIN=" + m_service.origin().toUtf8(),
                "PELLARD_EXTRA_CA=" + m_service.certificatePath().toUtf8()};
    }
    QByteArray home() const { return m_home.path().toUtf8(); }
    QByteArray cache() const { return m_cache.path().toUtf8(); }

private:
    static inline const QString manager = QStringLiteral("manager@greenline.example");
    static inline const QString company = QStringLiteral("c-greenline");
    QTemporaryDir m_home;
    QTemporaryDir m_cache;
    standin::Service m_service;
};

void SignedInStartToToday(benchmark::State &state)
{
    SignedInHome signedIn(benchSize(state.range(0)));
    if (const QString error = signedIn.prepare(); !error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QTemporaryDir peerCache;
    double appMB = 0;
    double peerMB = 0;
    int runs = 0;
    bool failed = false;
    const auto startApplication = [&] {
        return launch(application.path, application.arguments, signedIn.home(), signedIn.cache(),
                      signedIn.variables());
    };
    const auto startWindow = [&] {
        const QTemporaryDir home;
        return launch(minimalWindow.path, minimalWindow.arguments, home.path().toUtf8(), peerCache.path().toUtf8(),
                      {});
    };
    const auto timed = [&failed](const Run &run, double &peakMB) {
        failed = failed || !run.ok;
        peakMB += run.peakMB;
        return run.toFirstFrame;
    };
    // The minimal window drawn with the renderer the application chooses.
    const std::vector<QByteArray> sameRenderer
        = drawsInSoftware(hasGraphicsDevice()) ? std::vector<QByteArray>{"QT_QUICK_BACKEND=software"}
                                               : std::vector<QByteArray>{};
    const auto startSameRenderer = [&] {
        const QTemporaryDir home;
        return launch(minimalWindow.path, minimalWindow.arguments, home.path().toUtf8(), peerCache.path().toUtf8(),
                      sameRenderer);
    };
    double sameMB = 0;
    std::chrono::steady_clock::duration appTime{};
    std::chrono::steady_clock::duration sameTime{};
    failed = !startApplication().ok || !startWindow().ok || !startSameRenderer().ok;
    compareMeasured(
        state,
        [&] {
            const auto time = timed(startApplication(), appMB);
            appTime += time;
            return time;
        },
        [&] { return timed(startWindow(), peerMB); },
        [&] {
            ++runs;
            sameTime += timed(startSameRenderer(), sameMB);
        });
    if (failed)
        state.SkipWithError("a start did not reach its first screen");
    reportPeaks(state, appMB, peerMB, runs);
    if (runs > 0 && sameTime.count() > 0) {
        state.counters["same_renderer_floor_ms"]
            = std::chrono::duration<double, std::milli>(sameTime).count() / runs;
        state.counters["same_renderer_ratio"] = double(appTime.count()) / double(sameTime.count());
        state.counters["same_renderer_extra_MB"] = (appMB - sameMB) / runs;
    }
}

} // namespace

BENCHMARK(SignedInStartToToday)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ColdStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ColdStartWithKeptCaches)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ControlsWindowToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ControlsWindowWithKeptCaches)->Unit(benchmark::kMillisecond)->UseManualTime();
