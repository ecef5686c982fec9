#pragma once

#include "CorvelleShared/Settings/AppUpdates.h"

#include <functional>
#include <vector>

namespace corvelle::testing {

// An updater whose values the test sets and reports; it records what the store wrote.
class ScriptedAppUpdater final : public AppUpdater {
public:
    bool canCheck = true;
    bool installs = false;
    int checks = 0;
    std::vector<bool> writes; // every value written to installsAutomatically

    bool canCheckForUpdates() const override { return canCheck; }
    bool installsAutomatically() const override { return installs; }
    void setInstallsAutomatically(bool value) override {
        writes.push_back(value);
        installs = value;
    }
    void observe(std::function<void(bool)> canCheckChanged,
                 std::function<void(bool)> installsAutomaticallyChanged) override {
        onCanCheck = std::move(canCheckChanged);
        onInstalls = std::move(installsAutomaticallyChanged);
        onCanCheck(canCheck);
        onInstalls(installs);
    }
    void checkForUpdates() override { ++checks; }

    // As the real updater does when its own values change (or are set again).
    void reportCanCheck(bool value) {
        canCheck = value;
        if (onCanCheck)
            onCanCheck(value);
    }
    void reportInstalls(bool value) {
        installs = value;
        if (onInstalls)
            onInstalls(value);
    }

private:
    std::function<void(bool)> onCanCheck;
    std::function<void(bool)> onInstalls;
};

} // namespace corvelle::testing
