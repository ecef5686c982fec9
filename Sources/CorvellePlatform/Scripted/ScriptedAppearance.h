#pragma once

#include "CorvellePlatform/SystemAppearance.h"

namespace corvelle {

// Appearance settings that a test switches: light and full motion until told otherwise.
class ScriptedAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    bool prefersDark() const override { return dark_; }
    bool reduceMotion() const override { return reduceMotion_; }

    // Control: each emits its signal when the value changes.
    void setPrefersDark(bool dark);
    void setReduceMotion(bool reduce);

private:
    bool dark_ = false;
    bool reduceMotion_ = false;
};

} // namespace corvelle
