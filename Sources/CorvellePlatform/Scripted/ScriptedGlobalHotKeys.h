#pragma once

#include "CorvellePlatform/GlobalHotKeys.h"

#include <map>
#include <vector>

namespace corvelle {

// Global hot keys in memory. The control interface tells which combinations other programs
// hold, delivers presses and shows what the code registered.
class ScriptedGlobalHotKeys final : public GlobalHotKeys {
public:
    void setPressHandler(PressHandler handler) override { handler_ = std::move(handler); }
    bool registerHotKey(Id id, const KeyCombination& combination) override;
    void unregisterHotKey(Id id) override { registered_.erase(id); }

    // Control interface.
    // Another program holds the combination (true) or gives it back (false).
    void setHeldElsewhere(const KeyCombination& combination, bool held);
    // Delivers a press of `id` as the system would have queued it, registered or not; false when
    // no handler is installed.
    bool press(Id id);
    const std::map<Id, KeyCombination>& registered() const { return registered_; }
    bool hasPressHandler() const { return bool(handler_); }
    // Every registration the code asked for, refused ones included, in order.
    const std::vector<Id>& registrationRequests() const { return requests_; }

private:
    PressHandler handler_;
    std::map<Id, KeyCombination> registered_;
    std::vector<KeyCombination> heldElsewhere_;
    std::vector<Id> requests_;
};

} // namespace corvelle
