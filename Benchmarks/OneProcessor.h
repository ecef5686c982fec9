#pragma once

#include <cstdlib>
#include <dirent.h>
#include <sched.h>

namespace corvelle {

// Keeps every thread of this process, and the children it starts, on `count` processors (the
// caller's and the next ones it may run on), until destroyed. On a virtual machine, waking a
// thread that sleeps on another processor costs tens of microseconds of the kernel's and the
// hypervisor's; benchmarks of round trips show their own work on one processor beside the same
// trip left to the scheduler, and a frame budget is checked on the two processors it is promised
// for. Every thread, not only the caller: Qt's raster engine hands large fills and blends to a
// pool of its own threads, and a pool thread started while the caller was pinned would stay
// pinned afterwards.
class PinnedProcessors {
public:
    explicit PinnedProcessors(int count) {
        sched_getaffinity(0, sizeof previous_, &previous_);
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        const int first = sched_getcpu();
        CPU_SET(first, &chosen);
        for (int cpu = first + 1, left = count - 1; left > 0 && cpu != first; cpu = (cpu + 1) % CPU_SETSIZE)
            if (CPU_ISSET(cpu, &previous_)) {
                CPU_SET(cpu, &chosen);
                --left;
            }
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

// Everything on the caller's processor.
class OneProcessor : public PinnedProcessors {
public:
    OneProcessor() : PinnedProcessors(1) {}
};

} // namespace corvelle
