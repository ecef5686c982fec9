#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingTimelineTask.h"
#include "CorvelleAppUI/Onboarding/OnboardingPage.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace corvelle {

class ActivitySpinner;
class OnboardingSettingsIllustration;
class OnboardingSwapView;
class OnboardingText;

// The first setup page: why Corvelle needs the desktop's accessibility, three privacy promises,
// the live state of the permission, a note on what the desktop-wide switch means on Linux, and
// the settings picture with a caption. While access is missing the bar offers "Turn On
// Accessibility" (which switches the desktop's accessibility on) and "Set up later"; once it is
// granted, the default Continue. When the grant arrives while the page is shown, a success mark
// and a burst cover the picture and the page moves on by itself 1.7 s later, unless the user
// moved first.
//
// A fixed `snapshotGranted` freezes the look and never celebrates (the snapshot renderer).
class OnboardingPermissionStep : public OnboardingPage {
    Q_OBJECT
public:
    explicit OnboardingPermissionStep(OnboardingFlow& flow,
                                      std::optional<bool> snapshotGranted = std::nullopt,
                                      QWidget* parent = nullptr);
    ~OnboardingPermissionStep() override;

    static constexpr double advanceDelay = 1.7;

    bool granted() const;
    bool requested() const { return requested_; }
    bool isCelebrating() const { return celebrate_; }
    int burst() const { return burst_; }
    bool hasPendingAdvance() const { return advancePending_; }

    QString statusDetail() const;
    QString caption() const;
    bool isSpinnerShown() const;
    OnboardingSettingsIllustration* illustration() const { return illustration_; }

protected:
    void appeared() override;
    void disappeared() override;

private:
    void grantChanged(bool granted);
    void updateActions();
    void celebrateAndAdvance();
    QCoro::Task<> advanceLater(CancellationToken token);
    void showState(bool animated);

    std::optional<bool> snapshotGranted_;
    bool liveGranted_ = false;
    bool requested_ = false;
    bool celebrate_ = false;
    int burst_ = 0;
    bool polling_ = false;
    bool advancePending_ = false;
    QMetaObject::Connection grantConnection_;
    OnboardingTimelineTask advanceTask_;

    OnboardingSwapView* statusIcon_;
    OnboardingSwapView* statusDetail_;
    ActivitySpinner* spinner_;
    OnboardingSettingsIllustration* illustration_;
    QWidget* celebration_ = nullptr;
    OnboardingSwapView* caption_;
    std::optional<bool> shownGranted_;
};

} // namespace corvelle
