#include "bench_support.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <cerrno>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// The application's cold start to its first frame, against a minimal Qt Quick
// window started the same way on the same display, run in turn
// (bench_support.h): "ratio" is the time against the window's, and the
// memory counters give the peak resident size of each and their difference.
// Both run with a fresh home folder each time, so no saved account helps
// either. The first benchmark starts each with empty caches too, as the very
// first start after installing; the second keeps each program's cache folder
// across its starts (warmed by one start before timing), as a desktop keeps
// the graphics driver's compiled shaders from one start to the next.
//
//   xvfb-run -a build-bench/bench/start_bench --benchmark_min_time=5

extern char **environ;

namespace {

struct Run {
    bool ok = false;
    double peakMB = 0;
};

// Runs the program to its end; its peak resident size from the kernel.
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

    pid_t child = 0;
    if (posix_spawn(&child, program, nullptr, nullptr, argv.data(), envp.data()) != 0)
        return {};
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return {};
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, double(usage.ru_maxrss) / 1024.0};
}

// Each start gets a fresh home; `appCache` and `peerCache` name the cache
// folder each program keeps, or none for a fresh one each time.
void startToFirstFrame(benchmark::State &state, const QTemporaryDir *appCache, const QTemporaryDir *peerCache)
{
    double appMB = 0;
    double peerMB = 0;
    int runs = 0;
    bool failed = false;
    const auto start = [&failed](const char *program, const std::vector<const char *> &arguments,
                                 const QTemporaryDir *cache) {
        QTemporaryDir home;
        const QByteArray cacheFolder = (cache ? cache->path() : home.path() + QStringLiteral("/cache")).toUtf8();
        const Run run = launch(program, arguments, home.path().toUtf8(), cacheFolder);
        failed = failed || !run.ok;
        return run.peakMB;
    };
    if (appCache) {
        start(TARVEL_APP, {"--first-frame"}, appCache);
        start(TARVEL_START_PEER, {}, peerCache);
    }
    compare(
        state, [&] { appMB += start(TARVEL_APP, {"--first-frame"}, appCache); },
        [&] { peerMB += start(TARVEL_START_PEER, {}, peerCache); }, [&] { ++runs; });
    if (failed)
        state.SkipWithError("a start did not reach its first frame");
    if (runs > 0) {
        state.counters["peak_MB"] = appMB / runs;
        state.counters["floor_peak_MB"] = peerMB / runs;
        state.counters["extra_MB"] = (appMB - peerMB) / runs;
    }
}

void ColdStartToFirstFrame(benchmark::State &state)
{
    startToFirstFrame(state, nullptr, nullptr);
}

void ColdStartWithKeptCaches(benchmark::State &state)
{
    const QTemporaryDir appCache;
    const QTemporaryDir peerCache;
    startToFirstFrame(state, &appCache, &peerCache);
}

} // namespace

BENCHMARK(ColdStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ColdStartWithKeptCaches)->Unit(benchmark::kMillisecond)->UseManualTime();
