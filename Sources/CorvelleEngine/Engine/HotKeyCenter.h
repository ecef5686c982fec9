#pragma once

#include "CorvelleEngine/Engine/HotKeyRegistering.h"

#include <memory>
#include <set>

namespace corvelle {

class GlobalHotKeys;

// The engine's hot keys over the platform's global hot keys. Listens for presses from the first
// registration until unregisterAll(); a press of a key released in the meantime is dropped.
class HotKeyCenter final : public HotKeyRegistering {
public:
    explicit HotKeyCenter(std::shared_ptr<GlobalHotKeys> system);
    ~HotKeyCenter() override;
    HotKeyCenter(const HotKeyCenter&) = delete;
    HotKeyCenter& operator=(const HotKeyCenter&) = delete;

    void setRegistered(CorvelleHotKey key, bool registered) override;
    void unregisterAll() override;

    bool isRegistered(CorvelleHotKey key) const { return registered_.contains(key); }
    bool isListening() const { return isListening_; }

private:
    void pressed(quint32 id);

    std::shared_ptr<GlobalHotKeys> system_;
    std::set<CorvelleHotKey> registered_;
    bool isListening_ = false;
};

} // namespace corvelle
