// Starts a run that holds the given lock file and then dies without finishing it.
#include "app/diagnostics/process_metrics.h"

#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    ProcessMetricManager::Environment environment;
    environment.lockPath = QString::fromLocal8Bit(argv[1]);
    ProcessMetricManager manager(environment);
    if (!manager.start())
        return 3;
    std::abort();
}
