#pragma once
// Resident memory of this process, for the benchmarks' reports.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

inline long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A line "<key>: <n> kB" of /proc/self/status, or -1.
inline long StatusKb(const char* key)
{
    long kb = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(key);
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, key, length) == 0 && line[length] == ':')
                std::sscanf(line + length + 1, "%ld", &kb);
        std::fclose(status);
    }
    return kb;
}

// Starts measuring the peak anew from the present use, so that one step's peak can be read with
// StatusKb("VmHWM"). False where the system does not allow it.
inline bool ResetPeakRss()
{
    FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs)
        return false;
    const bool done = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && done;
}
