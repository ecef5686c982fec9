#pragma once

#include <cstddef>
#include <sys/types.h>
#include <vector>

namespace corvelle::testing {

// An end of a pipe that a process holds open.
struct HeldPipe {
    int descriptor;  // the process's number for it
    ino_t pipe;      // the same for both ends of one pipe
    size_t capacity; // in bytes
};

// Every pipe end the process holds, read through /proc.
std::vector<HeldPipe> pipesHeldBy(pid_t pid);

// The capacity of the pipes the process holds and the calling process does not (those it made,
// shared with none or only with its own children), each pipe counted once.
size_t ownPipeCapacity(pid_t pid);

} // namespace corvelle::testing
