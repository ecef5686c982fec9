#pragma once

#include "CorvelleOverlay/AgentReviewCard.h"
#include "CorvelleOverlay/OverlayPanel.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/AgentReview/AgentReviewStore.h"

#include <QObject>
#include <memory>

namespace corvelle {

// Keeps the oldest waiting agent review on screen in a floating panel at the top-right corner of
// the main screen's visible frame, in step with the review store's queue; fades it in and out and
// passes the user's choice back to the store. Main thread only.
class AgentReviewPanelController : public QObject {
    Q_OBJECT
public:
    explicit AgentReviewPanelController(AgentReviewStore& store, QObject* parent = nullptr);
    AgentReviewPanelController(AgentReviewStore& store, const Platform& platform, QObject* parent = nullptr);
    ~AgentReviewPanelController() override;

    void start();
    void stop();

    AgentReviewModel& model() { return model_; }
    OverlayPanel* panel() const { return panel_.get(); }
    AgentReviewRootView* view() const { return view_; }
    bool isShown() const { return isShown_; }
    bool isStarted() const { return started_; }

private:
    void apply(const QList<AgentReview>& queue);
    void show();
    void hide();
    void layout();
    void applyAppearance();

    AgentReviewStore& store_;
    Clock& clock_;
    std::shared_ptr<ScreenGeometry> screens_;
    std::shared_ptr<SystemAppearance> appearance_;
    AgentReviewModel model_;
    std::unique_ptr<OverlayPanel> panel_;
    AgentReviewRootView* view_ = nullptr;
    QList<QMetaObject::Connection> subscriptions_;
    bool started_ = false;
    bool isShown_ = false;
    qint64 generation_ = 0;
};

} // namespace corvelle
