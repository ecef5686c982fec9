#pragma once

#include "CorvelleAppUI/Support/SettingsPage.h"

namespace corvelle {

class AppSettings;
class ToggleSwitch;

// The Behavior page: when a review starts by itself, and whether a finished suggestion opens the
// full card. Both switches show the settings' values and write them at once. Main thread only.
class MainWindowBehaviorSection : public SettingsPage {
    Q_OBJECT
public:
    // `settings` outlives the page.
    explicit MainWindowBehaviorSection(AppSettings& settings, QWidget* parent = nullptr);

    // The first row's detail: it names the review shortcut.
    static QString suggestDetail();

    ToggleSwitch* suggestSwitch() const { return suggest_; }
    ToggleSwitch* openCardSwitch() const { return openCard_; }

private:
    ToggleSwitch* suggest_;
    ToggleSwitch* openCard_;
};

} // namespace corvelle
