#pragma once

#include "CorvellePlatform/Keyboard.h"

#include <QList>
#include <functional>
#include <optional>

namespace corvelle {

// A keyboard in memory, for tests: the test says which modifier keys are held and which process
// has the keyboard focus, and reads what was typed.
class ScriptedKeyboard final : public Keyboard {
public:
    struct Posted {
        Qt::Key key = Qt::Key_unknown;
        std::int32_t process = 0;
        bool operator==(const Posted&) const = default;
    };

    std::uint64_t modifierFlags() override;
    PostResult postCommand(Qt::Key key, std::int32_t targetProcess) override;

    void setModifierFlags(std::uint64_t flags) { flags_ = flags; }
    // How often modifierFlags() was asked.
    int modifierReadings() const { return readings_; }
    // The process whose window has the keyboard focus; nothing: cannot be told.
    void setFocusedProcess(std::optional<std::int32_t> process) { focused_ = process; }
    // Every shortcut posted (into the focused process), in order.
    const QList<Posted>& posted() const { return posted_; }
    // Runs after each posted shortcut: the scripted application reacting to it.
    void setOnPost(std::function<void(const Posted&)> handler) { onPost_ = std::move(handler); }
    // Later posts fail as if the events could not be made.
    void setFailing(bool failing) { failing_ = failing; }

private:
    std::uint64_t flags_ = 0;
    int readings_ = 0;
    std::optional<std::int32_t> focused_;
    QList<Posted> posted_;
    std::function<void(const Posted&)> onPost_;
    bool failing_ = false;
};

} // namespace corvelle
