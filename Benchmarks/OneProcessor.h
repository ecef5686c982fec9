#pragma once

#include <cstdlib>
#include <dirent.h>
#include <sched.h>

namespace corvelle {

// Keeps every thread of this process, and the children it starts, on the processor the caller
// runs on, until destroyed. On a virtual machine, waking a thread that sleeps on another processor
// costs tens of microseconds of the kernel's and the hypervisor's; benchmarks of round trips show
// their own work on one processor beside the same trip left to the scheduler. Every thread, not
// only the caller: Qt's raster engine hands large fills and blends to a pool of its own threads,
// and a pool thread started while the caller was pinned would stay pinned afterwards.
class OneProcessor {
public:
    OneProcessor() {
        sched_getaffinity(0, sizeof previous_, &previous_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        setAll(one);
    }
    ~OneProcessor() { setAll(previous_); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    static void setAll(const cpu_set_t& set) {
        DIR* tasks = opendir("/proc/self/task");
        if (!tasks)
            return;
        while (const dirent* task = readdir(tasks))
            if (const int id = std::atoi(task->d_name); id > 0)
                sched_setaffinity(id, sizeof set, &set);
        closedir(tasks);
    }
    cpu_set_t previous_{};
};

} // namespace corvelle
