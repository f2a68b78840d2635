#include <QCoreApplication>
#include <benchmark/benchmark.h>

// The stores and the workspace await their work on an event loop, so every
// benchmark runs inside a Qt application.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
