#pragma once

#include <cstdio>

// The process's peak resident size so far (VmHWM), in kilobytes; 0 when
// unknown. Read from the process's own memory: getrusage's ru_maxrss keeps,
// across exec, the size of the program that started this one. Header only,
// so that the start benchmark's minimal window reads it as the application
// does while linking nothing but Qt.
inline long long peakResidentKilobytes()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    long long kilobytes = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lld kB", &kilobytes) == 1)
            break;
    std::fclose(status);
    return kilobytes;
}
