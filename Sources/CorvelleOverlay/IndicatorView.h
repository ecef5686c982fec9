#pragma once

#include "CorvelleOverlay/AnimatedRootView.h"
#include "CorvelleOverlay/IndicatorAnimations.h"
#include "CorvelleOverlay/OverlayModels.h"
#include "CorvelleOverlay/OverlayStyle.h"
#include "CorvelleUIKit/LayerCache.h"

#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <memory>

namespace corvelle {

// The texts of the badge for each state.
namespace IndicatorTexts {
// One piece of the pill's label: a text and its colour.
struct Run {
    QString text;
    QColor color;
    double maxWidth = 0; // > 0: the text is cut with an ellipsis beyond this width
};
// The label beside the glyph; empty for states without one (applied).
QList<Run> label(const IndicatorState& state, Appearance appearance);
// The label's width at 12 points semibold, runs 5 points apart.
double labelWidth(const QList<Run>& runs);
QString accessibilityLabel(const IndicatorState& state, bool isCardPresented);
// The states in which a click does something.
bool hasButtonTrait(const IndicatorState& state);
} // namespace IndicatorTexts

// The badge beside the caret that grows into a pill with a message, hosted in the indicator
// panel. It renders its model and reports back the pointer over the badge, the badge's laid-out
// size and clicks; it decides nothing itself. The badge sits at the model's badgeOffset; when
// the pill grows leading, its right edge stays put and the pill grows to the left.
class IndicatorRootView : public AnimatedRootView {
    Q_OBJECT
public:
    static constexpr double badgeSize = 26;

    IndicatorRootView(IndicatorModel& model, Clock& clock, QWidget* parent = nullptr);
    ~IndicatorRootView() override;

    IndicatorModel& model() const { return model_; }
    // The size the pill is heading for: 26 × 26 collapsed, wider with its label.
    QSizeF targetContentSize() const;
    // The badge's capsule as drawn at that instant, in this view's coordinates.
    QRectF badgeRect(Clock::TimePoint now) const;
    // The applied words-saved tag's capsule as drawn at that instant; empty while it does not show.
    QRectF tagRect(Clock::TimePoint now) const;
    // The badge.
    QRegion inputRegion(QSize size) const override;
    // The badge's capsule as drawn, and the words-saved tag while it shows.
    QRegion drawnRegion(QSize size, Clock::TimePoint now) const override;

    void paintAt(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;

    QString accessibilityLabel() const;
    bool hasButtonTrait() const;
    // A button where a click does something, else a text; named by the spoken label. Its default
    // action is the click's in every state.
    QAccessible::Role accessibleRole() const override;
    std::function<void()> accessiblePress() const override;

protected:
    void environmentChanged() override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Glyph {
        IndicatorState state;
        bool settled = false;
    };

    void sync();
    // The model's reduce motion; still in a snapshot.
    MotionPolicy badgeMotion() const { return {model_.reduceMotion(), environment_.snapshot}; }
    // The view less the caret's line and the lines above it, where the badge stands by a line:
    // what the badge spreads around it (rings, glows, shadows) stays in there.
    QPainterPath clearOfText() const;
    void paintBackground(QPainter& painter, const QRectF& badge, const QPainterPath& clear,
                         Clock::TimePoint now);
    // The background on screen: while it shows what the frame before showed (a working badge's
    // frames only turn its ring), one kept picture; its shapes are translucent or antialiased,
    // which the raster engine would hand to its thread pool on every frame.
    void paintKeptBackground(QPainter& painter, const QRectF& badge, const QPainterPath& clear,
                             Clock::TimePoint now);
    // A stroke inside `shape` (strokeInside) on screen: blended at the painter's opacity from a kept
    // picture of it drawn whole, so that layers cross-fading do not stroke it anew every frame (a
    // stroke costs more than the rest of the badge); drawn straight in a snapshot. `look` is what
    // the brush shows besides the shape's place.
    void strokeInsideKept(QPainter& painter, LayerCache& picture, const QPainterPath& shape,
                          const QBrush& brush, double width, quint64 look);
    void paintGlyph(QPainter& painter, const Glyph& glyph, const QRectF& frame, Clock::TimePoint now,
                    double scale, double opacity);
    void paintLabel(QPainter& painter, const QRectF& badge, const QRectF& glyphFrame, Clock::TimePoint now);
    QRectF glyphFrame(const QRectF& badge) const;
    void setHovering(bool hovering);

    IndicatorModel& model_;

    bool synced_ = false;
    IndicatorState shown_;
    bool shownSettled_ = false;
    bool shownHovering_ = false;
    bool shownPresented_ = false;
    qint64 shownEpoch_ = 0;
    bool labelVisible_ = false;
    QList<IndicatorTexts::Run> labelRuns_;
    QSizeF targetSize_{badgeSize, badgeSize};

    std::optional<Glyph> previousGlyph_;
    AnimatedValue glyphSwap_{1};
    AnimatedValue settle_{0};
    AnimatedValue pillWidth_{badgeSize};
    AnimatedValue labelOpacity_{0};
    AnimatedValue resting_{1};
    AnimatedValue baseLayer_{1};
    AnimatedValue accentLayer_{0};
    AnimatedValue successLayer_{0};
    AnimatedValue sheenLayer_{0};
    AnimatedValue ringLayer_{0};
    AnimatedValue glowLayer_{0};
    AnimatedValue appliedGlowLayer_{0};

    WorkingRing ring_;
    MarkGlyph pulse_;
    BreathingGlow glow_;
    IndicatorState glowState_;
    PopInCheck check_;
    AppliedBurst burst_;
    bool burstActive_ = false;
    PressableStyle press_{0.9};
    LayerCache backgroundPicture_;
    size_t lastBackground_ = 0; // what the last frame's background showed
    LayerCache markPicture_;
    LayerCache outlinePicture_, sheenPicture_, ringPicture_;
};

} // namespace corvelle
