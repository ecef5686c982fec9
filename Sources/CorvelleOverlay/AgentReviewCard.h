#pragma once

#include "CorvelleOverlay/AnimatedRootView.h"
#include "CorvelleOverlay/CardChrome.h"
#include "CorvelleShared/AgentReview/AgentReview.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

// What the agent review panel and its card share. Main thread only.
class AgentReviewModel : public QObject {
    Q_OBJECT
public:
    explicit AgentReviewModel(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<AgentReview>& review() const { return review_; }
    void setReview(const std::optional<AgentReview>& review);
    int queueCount() const { return queueCount_; }
    void setQueueCount(int count);

    // Set: the countdown is drawn for this instant and never ticks.
    std::optional<QDateTime> fixedNow;
    bool reduceMotion = false;
    QSizeF size = {400, 260};
    std::function<void()> onSizeChange;
    std::function<void(AgentReviewChoice, const QUuid&)> choose = [](AgentReviewChoice, const QUuid&) {};

signals:
    void changed();

private:
    std::optional<AgentReview> review_;
    int queueCount_ = 0;
};

// The card that asks about one agent message before it goes out: who sends it where, the polished
// text with its changes, what the rewrite saved and why, the countdown to sending as written, and
// "Send original" and "Send polished". It sits 26 points left of the view's right edge and 16 below
// its top (room for its shadow); it takes no keys.
class AgentReviewRootView : public AnimatedRootView {
    Q_OBJECT
public:
    static constexpr double marginTop = 16, marginSide = 26, marginBottom = 34;
    static constexpr double messageMaxHeight = 280;

    enum class Element { none, sendOriginal, sendPolished, message, more };

    // `now` gives the wall clock of the countdown.
    AgentReviewRootView(AgentReviewModel& model, Clock& clock, std::function<QDateTime()> now = {},
                        QWidget* parent = nullptr);
    ~AgentReviewRootView() override;

    QSizeF cardSize() const { return cardSize_; }
    QRectF cardRect() const;
    QRectF elementRect(Element element) const;
    // The countdown as it reads at that instant, and whether it is in its last ten seconds.
    QString countdownText() const;
    bool countdownUrgent() const;
    // The countdown as drawn in its place: one line with the timer where it fits, else one line,
    // else broken at its last space onto two (the time is what matters), else elided.
    struct CountdownLines {
        QStringList lines;
        bool withTimer = false;
    };
    CountdownLines countdownLines() const;
    bool showsReadability() const;
    bool isMessageScrollable() const { return scroll_.isScrollable(); }

    void paintAt(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;
    // The card alone, without its margins, as it would stand in a panel of its own size.
    QImage renderCard(double scale);
    // The card.
    QRegion inputRegion(QSize size) const override;
    // The card's rounded shape.
    QRegion drawnRegion(QSize size, Clock::TimePoint now) const override;
    QList<AccessiblePart> accessibleParts() const override;
    // The waiting-messages badge's explanation over it.
    QString toolTipAt(QPointF point) const override;

protected:
    void environmentChanged() override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Metrics;

    void sync();
    QRectF cardRect(QSizeF size) const;
    QDateTime wallNow() const;
    void tick();
    Element elementAt(QPointF point) const;
    CardChrome::Button originalButton() const;
    CardChrome::Button polishedButton() const;

    AgentReviewModel& model_;
    std::function<QDateTime()> wallClock_;
    std::unique_ptr<Metrics> metrics_;
    CappedScroll scroll_;
    QSizeF cardSize_;
    TimerHandle ticking_;
    Element hovered_ = Element::none;
    Element pressed_ = Element::none;
    PressableStyle originalPress_{0.96};
    PressableStyle polishedPress_{0.96};
};

} // namespace corvelle
