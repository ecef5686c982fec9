#pragma once

#include "CorvelleAppUI/Onboarding/Components/OnboardingSuccessCheck.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingTimelineTask.h"
#include "CorvelleAppUI/Onboarding/OnboardingBurst.h"
#include "CorvellePlatform/TrayIcon.h"
#include "CorvelleUIKit/PaintedView.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QRect>
#include <optional>

namespace corvelle {

// Where Corvelle lives once onboarding is over: its icon in the desktop's tray, or, on a desktop
// without a tray, its entry in the applications menu.
enum class OnboardingHome { tray, applicationsMenu };

// The application's tile crowning the finish page; once the step is ready (accessibility on and
// signed in) a check badge pops onto its corner 0.45 s later with a burst behind the tile.
class OnboardingFinishBadge : public PaintedView {
    Q_OBJECT
public:
    explicit OnboardingFinishBadge(bool ready, QWidget* parent = nullptr);
    ~OnboardingFinishBadge() override;

    bool isReady() const { return ready_; }
    void setReady(bool ready);
    bool isShown() const { return shown_; }
    int burst() const { return burst_; }
    // The badge's scale and opacity at that instant.
    std::pair<double, double> badge(Clock::TimePoint now) const;

    QSize sizeHint() const override { return {64, 64}; }
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
    QString accessibleText() const override;

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void popIn();
    QCoro::Task<> popLater(CancellationToken token);

    bool ready_;
    bool shown_ = false;
    int burst_ = 0;
    AnimatedValue pop_{0};
    OnboardingBurst burstView_;
    OnboardingTimelineTask task_;
};

// The desktop's panel drawn small, with Corvelle's icon in its tray pulsing and an arrow under it
// pointing up at it; or, without a tray, the applications menu's button pulsing at the panel's
// start. Still under reduce motion and in snapshots.
class OnboardingMenuBarIllustration : public PaintedView {
    Q_OBJECT
public:
    explicit OnboardingMenuBarIllustration(OnboardingHome home, QWidget* parent = nullptr);

    // The ring's scale and opacity and the arrow's drop below the icon at that instant.
    struct Pulse {
        double scale;
        double opacity;
        double arrowDrop;
    };
    Pulse pulse(Clock::TimePoint now) const;
    // Where the pulsing item is drawn.
    QRectF itemRect() const;

    QSize sizeHint() const override { return {294, 42}; }
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;
    void showEvent(QShowEvent* event) override;

private:
    OnboardingHome home_;
    std::optional<Clock::TimePoint> started_;
};

// Over the finish page's top-right corner: "In the tray" with an arrow towards the tray (up and
// to the right under a top panel) that nudges back and forth. Hidden from assistive technologies.
class OnboardingCornerPointer : public PaintedView {
    Q_OBJECT
public:
    explicit OnboardingCornerPointer(QWidget* parent = nullptr);

    // Which way the arrow goes from a window (Qt's global coordinates) to the tray: to the icon
    // when the host tells where it is, else to the right end of the panel's screen edge (the
    // edge the available area leaves out), else up and to the right.
    struct Direction {
        bool up = true;
        bool right = true;
        bool operator==(const Direction&) const = default;
    };
    static Direction towardTray(const QRect& window, const std::optional<QRect>& icon,
                                const QList<TrayScreen>& screens);
    // The direction from this pointer's window to the application's tray icon now.
    Direction direction() const;

    static const QString& text();
    // The arrow's offset at that instant.
    QPointF nudge(Clock::TimePoint now) const;

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
    QAccessible::State accessibleState() const override {
        QAccessible::State state;
        state.invisible = true;
        return state;
    }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;
    void showEvent(QShowEvent* event) override;

private:
    std::optional<Clock::TimePoint> started_;
};

// A pill of the finish page's setup summary (OnboardingPillStyle): a symbol and a text in the
// tint, on a capsule of the tint at 0.12.
class OnboardingPill : public PaintedView {
    Q_OBJECT
public:
    OnboardingPill(QString symbol, QString text, AdaptiveColor tint, QWidget* parent = nullptr);

    void set(QString symbol, QString text, AdaptiveColor tint);
    const QString& text() const { return text_; }
    const QString& symbol() const { return symbol_; }
    const AdaptiveColor& tint() const { return tint_; }

    QSize sizeHint() const override;
    QString accessibleText() const override { return text_; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    QString symbol_;
    QString text_;
    AdaptiveColor tint_;
};

} // namespace corvelle
