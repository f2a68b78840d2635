#include "bench_support.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <cerrno>
#include <optional>
#include <unistd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// The application's cold start to its first frame, against a minimal Qt Quick
// window started the same way on the same display, run in turn
// (bench_support.h): each start is timed from its launch to the moment the
// program prints its first frame was shown (quitting after it is not start),
// "ratio" is the time against the window's, and the memory counters give the
// peak resident size of each (to its exit) and their difference.
// Both run with a fresh home folder each time, so no saved account helps
// either. The first benchmark starts each with empty caches too, as the very
// first start after installing; the second keeps each program's cache folder
// across its starts (warmed by one start before timing), as a desktop keeps
// the graphics driver's compiled shaders from one start to the next. The last
// two start the same window made with Qt Quick Controls (one button) instead
// of the application, against the plain one: the share of the ratio the
// controls library takes before any screen of ours.
//
//   xvfb-run -a build-bench/bench/start_bench --benchmark_min_time=5

extern char **environ;

namespace {

struct Run {
    bool ok = false;
    double peakMB = 0;
    std::chrono::steady_clock::duration toFirstFrame{};
};

// The moment in a program's "first-frame <nanoseconds>" line (steady clock).
std::optional<std::chrono::steady_clock::time_point> firstFrameMoment(const QByteArray &output)
{
    for (const QByteArray &line : output.split('\n')) {
        if (!line.startsWith("first-frame "))
            continue;
        bool ok = false;
        const qlonglong nanoseconds = line.mid(12).trimmed().toLongLong(&ok);
        if (ok)
            return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanoseconds));
    }
    return std::nullopt;
}

// Runs the program to its end: the time from its launch to its first frame,
// and its peak resident size from the kernel.
Run launch(const char *program, const std::vector<const char *> &arguments, const QByteArray &home,
           const QByteArray &cache)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program));
    for (const char *argument : arguments)
        argv.push_back(const_cast<char *>(argument));
    argv.push_back(nullptr);
    std::vector<QByteArray> variables;
    for (char **variable = environ; *variable; ++variable) {
        const QByteArray text(*variable);
        if (!text.startsWith("HOME=") && !text.startsWith("XDG_DATA_HOME=") && !text.startsWith("XDG_CONFIG_HOME=")
            && !text.startsWith("XDG_CACHE_HOME="))
            variables.push_back(text);
    }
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
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return {};
    const std::optional<std::chrono::steady_clock::time_point> shown = firstFrameMoment(printed);
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && shown && *shown > launched;
    return {ok, double(usage.ru_maxrss) / 1024.0, ok ? *shown - launched : std::chrono::steady_clock::duration{}};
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
        return launch(program.path, program.arguments, home.path().toUtf8(), cacheFolder);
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
    if (runs > 0) {
        state.counters["peak_MB"] = appMB / runs;
        state.counters["floor_peak_MB"] = peerMB / runs;
        state.counters["extra_MB"] = (appMB - peerMB) / runs;
    }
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

} // namespace

BENCHMARK(ColdStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ColdStartWithKeptCaches)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ControlsWindowToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ControlsWindowWithKeptCaches)->Unit(benchmark::kMillisecond)->UseManualTime();
