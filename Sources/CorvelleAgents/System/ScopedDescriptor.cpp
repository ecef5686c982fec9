/*
 * Closes a descriptor still held at destruction; after release() fd is -1, skipped.
 */
#include "CorvelleAgents/System/ScopedDescriptor.h"

#include <unistd.h>

namespace corvelle {

ScopedDescriptor::~ScopedDescriptor() {
    if (fd >= 0)
        ::close(fd);
}

} // namespace corvelle
