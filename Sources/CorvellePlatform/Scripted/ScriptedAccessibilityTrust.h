#pragma once

#include "CorvellePlatform/AccessibilityTrust.h"

namespace corvelle {

// The desktop's answer as the test sets it. By default every read is answered at once, inside
// refresh(); holdAnswers() keeps them back until answer() (a slow or silent desktop).
class ScriptedAccessibilityTrust final : public AccessibilityTrust {
    Q_OBJECT
public:
    using AccessibilityTrust::AccessibilityTrust;

    bool isTrusted() const override { return trusted_; }
    bool hasAnswered() const override { return hasAnswered_; }
    void refresh() override;
    void request() override;
    bool openSettings() override;

    // What the desktop answers from now on (nothing is sent until a read or broadcast()).
    void setTrusted(bool trusted) { desktopTrusts_ = trusted; }
    // Whether request() switches the desktop's trust on.
    void setRequestGrants(bool grants) { requestGrants_ = grants; }
    // Whether the desktop has settings of its own to open.
    void setHasSettings(bool has) { hasSettings_ = has; }
    void holdAnswers(bool hold) { holding_ = hold; }
    // Answers the reads held back (one answer for all of them).
    void answer();
    // The desktop announces a change by itself.
    void broadcast();

    int reads() const { return reads_; }
    int requests() const { return requests_; }
    int settingsOpened() const { return settingsOpened_; }

private:
    bool desktopTrusts_ = true;
    bool requestGrants_ = true;
    bool hasSettings_ = false;
    bool holding_ = false;
    bool pending_ = false;
    bool trusted_ = false;
    bool hasAnswered_ = false;
    int reads_ = 0;
    int requests_ = 0;
    int settingsOpened_ = 0;
};

} // namespace corvelle
