#pragma once

#include "CorvellePlatform/LoginItems.h"

#include <optional>

namespace corvelle {

// The login-item service as the test sets it: available or not, its status, a failure to throw
// on the next change, and the changes and refreshes made.
class ScriptedLoginItems final : public LoginItems {
public:
    bool isAvailable() override { return available; }
    Status status() override { return current; }
    void registerApp() override {
        ++registrations;
        failIfAsked();
        current = registerLeadsTo;
    }
    void unregisterApp() override {
        ++unregistrations;
        failIfAsked();
        current = Status::notRegistered;
    }
    bool openSettings() override {
        ++settingsOpened;
        return true;
    }
    void refresh() override { ++refreshes; }

    bool available = true;
    Status current = Status::notRegistered;
    // What a registration ends in (requiresApproval where the user must still allow it).
    Status registerLeadsTo = Status::enabled;
    std::optional<QString> failure;
    int registrations = 0;
    int unregistrations = 0;
    int settingsOpened = 0;
    int refreshes = 0;

private:
    void failIfAsked() {
        if (failure)
            throw LoginItemError(*failure);
    }
};

} // namespace corvelle
