#pragma once

#include "CorvellePlatform/UserDefaults.h"

namespace corvelle {

// A domain without a file, for tests and the snapshot renderer: it starts with the given values
// and forgets everything when destroyed.
class MemoryUserDefaults final : public UserDefaults {
public:
    explicit MemoryUserDefaults(QVariantMap values = {}) : UserDefaults(normalizedAll(values)) {}

    // How many times the domain would have been saved; tests use it to see that nothing was written.
    int saveCount() const { return saveCount_; }

protected:
    void persist(const QVariantMap&) override { ++saveCount_; }

private:
    static QVariantMap normalizedAll(const QVariantMap& values);
    int saveCount_ = 0;
};

} // namespace corvelle
