/*
 * Timing core and entry point for the benchmark programs. Main turns the smoke option into a
 * library flag, lets the library parse the arguments, builds the application and runs the
 * registered benchmarks. Paired benchmarks call compare, which wraps plain functions in a clock
 * and passes them to compareMeasured, where times and counters are reported. The smoke flag is set
 * before the benchmarks run, so benchSize can shrink their data.
 */
#include "bench_support.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {
bool smoke = false;
// Constant-initialised, so a maker stored by another file's static initialiser is not overwritten.
BenchApplicationMaker applicationMaker = nullptr;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The console report, remembering whether any benchmark stopped with an error
// (a fixture that no longer matches the code it measures), so the run fails.
class CheckingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // Failure is sticky: an error in one batch survives later batches without errors.
        for (const Run &run : runs)
            failed = failed || run.error_occurred;
        ConsoleReporter::ReportRuns(runs);
    }
    bool failed = false;
};
} // namespace

bool setBenchApplication(BenchApplicationMaker maker)
{
    applicationMaker = maker;
    return true;
}

bool benchSmoke()
{
    return smoke;
}

int benchSize(std::int64_t size)
{
    // In a smoke run 5000 becomes 20, while 1 stays 1.
    return int(smoke ? std::min<std::int64_t>(size, 20) : size);
}

void compareMeasured(benchmark::State &state, const MeasuredRun &ours, const MeasuredRun &floor,
                     const std::function<void()> &reset)
{
    Clock::duration oursTotal{};
    Clock::duration floorTotal{};
    bool oursFirst = true;
    for (auto _ : state) {
        Clock::duration oursTime{};
        if (oursFirst) {
            oursTime = ours();
            floorTotal += floor();
        } else {
            floorTotal += floor();
            oursTime = ours();
        }
        oursFirst = !oursFirst;
        if (reset)
            reset();
        oursTotal += oursTime;
        // Only our time is handed over; this takes effect for benchmarks registered with
        // UseManualTime.
        state.SetIterationTime(seconds(oursTime));
    }
    const double iterations = double(state.iterations());
    state.counters["floor_ms"] = seconds(floorTotal) * 1000.0 / iterations;
    // Totals of 30 ms against 10 ms give 3; a floor total of zero gives 0 instead of a division by
    // zero.
    state.counters["ratio"] = floorTotal.count() > 0 ? seconds(oursTotal) / seconds(floorTotal) : 0.0;
}

void compare(benchmark::State &state, const std::function<void()> &ours, const std::function<void()> &floor,
             const std::function<void()> &reset)
{
    const auto timed = [](const std::function<void()> &run) {
        return [&run] {
            const auto start = Clock::now();
            run();
            return Clock::now() - start;
        };
    };
    compareMeasured(state, timed(ours), timed(floor), reset);
}

// The stores and the workspace await their work on an event loop, so every
// benchmark runs inside a Qt application.
int main(int argc, char **argv)
{
    std::vector<char *> args(argv, argv + argc);
    static char oneIteration[] = "--benchmark_min_time=0";
    const auto flag = std::find_if(args.begin(), args.end(), [](const char *a) { return std::strcmp(a, "--smoke") == 0; });
    if (flag != args.end()) {
        smoke = true;
        *flag = oneIteration;
    }
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    // Declared after count and args, so it is destroyed before them: Qt needs both for the
    // application's whole life.
    const std::unique_ptr<QCoreApplication> app(applicationMaker ? applicationMaker(count, args.data())
                                                                 : new QCoreApplication(count, args.data()));
    CheckingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
