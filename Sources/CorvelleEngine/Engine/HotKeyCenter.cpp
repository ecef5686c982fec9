/*
 * Keeps a set of the keys the system has granted and passes their presses on to onPress.
 * setRegistered() changes that set and installs the press handler on first use, and pressed()
 * checks each press against it. Without a system object nothing is ever registered.
 */
#include "CorvelleEngine/Engine/HotKeyCenter.h"

#include "CorvellePlatform/GlobalHotKeys.h"

namespace corvelle {

HotKeyCenter::HotKeyCenter(std::shared_ptr<GlobalHotKeys> system) : system_(std::move(system)) {}

HotKeyCenter::~HotKeyCenter() {
    if (!system_)
        return;
    for (CorvelleHotKey key : registered_)
        system_->unregisterHotKey(rawValue(key));
    if (isListening_)
        system_->setPressHandler(nullptr);
}

void HotKeyCenter::setRegistered(CorvelleHotKey key, bool registered) {
    if (!system_)
        return;
    if (!registered) {
        // Only a key that was granted is released, so releasing one twice does not reach the
        // system.
        if (registered_.erase(key) > 0)
            system_->unregisterHotKey(rawValue(key));
        return;
    }
    if (registered_.contains(key))
        return;
    if (!isListening_) {
        // The center removes the handler before it goes away, so `this` stays valid in it.
        system_->setPressHandler([this](GlobalHotKeys::Id id) { pressed(id); });
        isListening_ = true;
    }
    // A refused key stays out of the set, so the next call with true tries again.
    if (system_->registerHotKey(rawValue(key), keyCombination(key)))
        registered_.insert(key);
}

void HotKeyCenter::unregisterAll() {
    for (CorvelleHotKey key : allCorvelleHotKeys)
        setRegistered(key, false);
    if (isListening_ && system_) {
        system_->setPressHandler(nullptr);
        isListening_ = false;
    }
}

void HotKeyCenter::pressed(quint32 id) {
    const auto key = hotKeyFromRawValue(id);
    // A press queued before its key was released reports nothing.
    if (!key || !registered_.contains(*key))
        return;
    // A copy is called, so the handler may replace onPress while it runs.
    if (auto handler = onPress)
        handler(*key);
}

} // namespace corvelle
