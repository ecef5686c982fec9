#pragma once

#include <sched.h>

namespace corvelle {

// Keeps this process and the children it starts on the processor it runs on, until destroyed.
// On a virtual machine, waking a thread that sleeps on another processor costs tens of
// microseconds of the kernel's and the hypervisor's; benchmarks of round trips show their own
// work on one processor beside the same trip left to the scheduler.
class OneProcessor {
public:
    OneProcessor() {
        sched_getaffinity(0, sizeof previous_, &previous_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor() { sched_setaffinity(0, sizeof previous_, &previous_); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    cpu_set_t previous_{};
};

} // namespace corvelle
