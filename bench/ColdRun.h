// What the cold drivers (one fresh process per run) measure with: wall-clock milliseconds and
// the process's peak resident size.
#pragma once

#include <sys/resource.h>

#include <chrono>

inline double peakMegabytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

inline double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
