#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingTimelineTask.h"
#include "CorvelleUIKit/LayerCache.h"
#include "CorvelleUIKit/Motion.h"
#include "CorvelleUIKit/PaintedView.h"

#include <QCoro/QCoroTask>
#include <QPainter>

class QPainterPath;

namespace corvelle {

// A small drawn desktop settings window opened at Accessibility: a sidebar with Accessibility
// selected, the pane with three switches, and the row of the desktop-wide switch that Corvelle
// needs outlined, with the demo pointer moving onto its switch, pressing it and turning it on,
// over and over until access is really granted. A picture only: it reads and changes nothing.
// 252 high; its owner sets the width.
class OnboardingSettingsIllustration : public PaintedView {
    Q_OBJECT
public:
    explicit OnboardingSettingsIllustration(bool granted, QWidget* parent = nullptr);
    ~OnboardingSettingsIllustration() override;

    static constexpr int height = 252;
    // The outlined row's title, and the sidebar's.
    static const QString& switchTitle();
    static const QStringList& sidebarTitles();

    bool isGranted() const { return granted_; }
    void setGranted(bool granted);

    // The demonstration's state: the outlined switch shown on, the pointer resting on it, the
    // pointer pressed.
    bool demoOn() const { return demoOn_; }
    bool pointerOnToggle() const { return pointerOnToggle_; }
    bool pressed() const { return pressed_; }
    bool isDemonstrating() const { return loop_.isRunning(); }

    // Where the outlined row's switch is drawn.
    QRectF outlinedSwitch() const;
    // How far the pointer has come in (0 away, 1 resting on the switch) at that instant.
    double pointerAmount(Clock::TimePoint now) const { return pointer_.value(now); }
    double switchPosition(Clock::TimePoint now) const { return switch_.value(now); }

    // Draws what stays the same while the demonstration runs for a window of `ratio` pixels a
    // point, so that the first frame that shows it finds it made.
    void drawAhead(double ratio);

    QSize sizeHint() const override { return {350, height}; }
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
    QString accessibleText() const override;

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<> demonstrate(CancellationToken token);
    void setDemoOn(bool on, const Curve& curve);
    void setPointerOnToggle(bool on, const Curve& curve);
    void setPressed(bool on);
    void slide(AnimatedValue& value, double target, const Curve& curve);
    // What stays the same while the demonstration runs: all but the outlined row's switch, the
    // pointer and the window's edge.
    static quint64 stillKey(Appearance appearance, QPainter::RenderHints hints);
    void paintStill(QPainter& painter, Appearance appearance, const QRectF& window,
                    const QPainterPath& surface);
    QRectF windowRect() const;
    QRectF listRect() const;
    // The list's row `index` and the switch drawn in a row.
    QRectF rowRect(std::size_t index) const;
    static QRectF toggleRect(const QRectF& row);

    bool granted_;
    bool demoOn_ = false;
    bool pointerOnToggle_ = false;
    bool pressed_ = false;
    AnimatedValue switch_;
    AnimatedValue pointer_;
    AnimatedValue press_;
    bool started_ = false;
    OnboardingTimelineTask loop_;
    LayerCache still_;
};

} // namespace corvelle
