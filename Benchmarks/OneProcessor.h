#pragma once

#include <cstdlib>
#include <dirent.h>
#include <sched.h>

namespace corvelle {

// Keeps every thread of this process, and the children it starts, on `count` of the processors
// it may run on, the caller's own first, until destroyed. On a virtual machine, waking a thread
// that sleeps on another processor costs tens of microseconds of the kernel's and the
// hypervisor's; benchmarks of round trips show their own work on one processor beside the same
// trip left to the scheduler, and benchmarks of pipelines compare two programs on the same two
// processors. Every thread, not only the caller: Qt's raster engine hands large fills and blends
// to a pool of its own threads, and a pool thread started while the caller was pinned would stay
// pinned afterwards.
class PinnedProcessors {
public:
    explicit PinnedProcessors(int count) {
        sched_getaffinity(0, sizeof previous_, &previous_);
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        const int own = sched_getcpu();
        CPU_SET(own, &chosen);
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&chosen) < count; ++cpu)
            if (cpu != own && CPU_ISSET(cpu, &previous_))
                CPU_SET(cpu, &chosen);
        setAll(chosen);
    }
    ~PinnedProcessors() { setAll(previous_); }
    PinnedProcessors(const PinnedProcessors&) = delete;
    PinnedProcessors& operator=(const PinnedProcessors&) = delete;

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

class OneProcessor : public PinnedProcessors {
public:
    OneProcessor() : PinnedProcessors(1) {}
};

} // namespace corvelle
