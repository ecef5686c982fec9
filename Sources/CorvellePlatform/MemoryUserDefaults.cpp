/*
 * Normalises a memory domain's starting values before its base class is built, throwing
 * std::invalid_argument when normalized() refuses them.
 */
#include "CorvellePlatform/MemoryUserDefaults.h"

#include <stdexcept>

namespace corvelle {

QVariantMap MemoryUserDefaults::normalizedAll(const QVariantMap& values) {
    auto stored = normalized(values);
    if (!stored)
        throw std::invalid_argument("not a user defaults value");
    return stored->toMap();
}

} // namespace corvelle
