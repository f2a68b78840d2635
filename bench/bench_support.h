#pragma once

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <functional>

class QCoreApplication;

// Set by `--smoke`: every benchmark runs once at a tiny size, so the test
// command can run them all and a benchmark never stops building or running
// unnoticed. Nothing is timed then.
bool benchSmoke();

// The size a benchmark works at: its argument, or a tiny one in a smoke run.
int benchSize(std::int64_t size);

// Runs our operation and its floor (or peer) in turn, alternating which goes
// first so that a loaded machine weighs on both alike; the benchmark's time is
// ours, and the counters give the floor's time per operation ("floor_ms") and
// the ratio of the two totals ("ratio"). `reset` runs untimed after each pair.
void compare(benchmark::State &state, const std::function<void()> &ours, const std::function<void()> &floor,
             const std::function<void()> &reset = {});
// The same where each run measures its own time and returns it.
using MeasuredRun = std::function<std::chrono::steady_clock::duration()>;
void compareMeasured(benchmark::State &state, const MeasuredRun &ours, const MeasuredRun &floor,
                     const std::function<void()> &reset = {});

// The application every benchmark runs in: a QCoreApplication unless the
// binary names another maker, from a static initialiser, before main runs
// (a benchmark that shows QML needs a QGuiApplication).
using BenchApplicationMaker = QCoreApplication *(*)(int &argc, char **argv);
bool setBenchApplication(BenchApplicationMaker maker);
