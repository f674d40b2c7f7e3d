#pragma once
// Peak resident memory of this process, for the benchmarks' reports.
#include <sys/resource.h>

inline long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
