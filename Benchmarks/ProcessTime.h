#pragma once

#include <ctime>

namespace corvelle {

// The processor time of every thread of this process so far, in seconds: on a machine others
// load, the work a step costs rather than how long it waited for a processor.
inline double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace corvelle
