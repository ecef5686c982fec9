#pragma once

#include <ctime>
#include <sys/resource.h>

namespace corvelle {

// The processor time of every thread of this process so far, in seconds: on a machine others
// load, the work a step costs rather than how long it waited for a processor.
inline double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The processor time of every child process this process has waited for so far (and of the
// children those waited for), in seconds.
inline double waitedChildrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace corvelle
