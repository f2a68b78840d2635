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
// Both run with a fresh home folder each time, so no saved account or cache
// helps either.
//
//   xvfb-run -a build-bench/bench/start_bench --benchmark_min_time=5

extern char **environ;

namespace {

struct Run {
    bool ok = false;
    double peakMB = 0;
};

// Runs the program to its end; its peak resident size from the kernel.
Run launch(const char *program, const std::vector<const char *> &arguments, const QByteArray &home)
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
    variables.push_back("XDG_CACHE_HOME=" + home + "/cache");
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

void ColdStartToFirstFrame(benchmark::State &state)
{
    double appMB = 0;
    double peerMB = 0;
    int runs = 0;
    bool failed = false;
    compare(
        state,
        [&] {
            QTemporaryDir home;
            const Run run = launch(TARVEL_APP, {"--first-frame"}, home.path().toUtf8());
            failed = failed || !run.ok;
            appMB += run.peakMB;
        },
        [&] {
            QTemporaryDir home;
            const Run run = launch(TARVEL_START_PEER, {}, home.path().toUtf8());
            failed = failed || !run.ok;
            peerMB += run.peakMB;
        },
        [&] { ++runs; });
    if (failed)
        state.SkipWithError("a start did not reach its first frame");
    if (runs > 0) {
        state.counters["peak_MB"] = appMB / runs;
        state.counters["floor_peak_MB"] = peerMB / runs;
        state.counters["extra_MB"] = (appMB - peerMB) / runs;
    }
}

} // namespace

BENCHMARK(ColdStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime();
