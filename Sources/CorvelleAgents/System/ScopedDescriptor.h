#pragma once

#include <utility>

namespace corvelle {

// Owns a descriptor and closes it on every path out, so a failed step never leaks it.
struct ScopedDescriptor {
    int fd = -1;

    explicit ScopedDescriptor(int descriptor) : fd(descriptor) {}
    ~ScopedDescriptor();
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;

    // Hands the descriptor to the caller, who closes it.
    int release() { return std::exchange(fd, -1); }
};

} // namespace corvelle
