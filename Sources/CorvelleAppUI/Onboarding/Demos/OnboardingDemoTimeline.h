#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingTimelineTask.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace corvelle {

// The life every demonstration's timeline shares: its story runs as one task while the page is
// shown (keyed by the replay count, so Replay starts it over), stops at its pending wait when the
// page goes, and in snapshot mode the page shows its pinned frame and starts nothing. A subclass
// writes the story (play()) and the state it moves; every change goes through commit(), which
// tells the scene how to animate it. Main thread only.
class OnboardingDemoTimeline : public QObject {
    Q_OBJECT
public:
    ~OnboardingDemoTimeline() override;

    void setSnapshotMode(bool value) { snapshotMode_ = value; }
    bool snapshotMode() const { return snapshotMode_; }
    // Read when a run starts; that run keeps its choice.
    void setReduceMotion(bool value) { reduceMotion_ = value; }
    bool reduceMotion() const { return reduceMotion_; }
    int replayCount() const { return replayCount_; }

    // The page came into view: the snapshot frame in snapshot mode, else a new run.
    void appear();
    // The page went away: the run stops at its pending wait and the state stays as it is.
    void disappear();
    // The Replay button: a new run from the start.
    void onReplay();
    // Started and not cancelled since.
    bool isRunning() const { return task_.isRunning(); }

signals:
    // After every change of the state, with how the scene animates it.
    void changed(corvelle::OnboardingAnimation animation);

protected:
    explicit OnboardingDemoTimeline(QObject* parent = nullptr);

    // Starts the story with a fresh token (the running one is cancelled first). The run must
    // return, without touching the timeline, once a wait reports cancellation.
    virtual void play(const CancellationToken& token) = 0;
    // The pinned frame of snapshot mode; the state as built by default.
    virtual void applySnapshot() {}

    // Cancels the running story and starts a new one while the page is shown (outside snapshot
    // mode); for a change of the task's key.
    void restart();
    bool isPresent() const { return present_; }

    // Changes the state with `change`, then says so.
    template <typename Change> void commit(OnboardingAnimation animation, Change&& change) {
        change();
        emit changed(animation);
    }

    // A wait of the story on the injected clock: false when the run is to end (cancelled, or the
    // timeline gone).
    static QCoro::Task<bool> pause(QPointer<OnboardingDemoTimeline> self, double seconds,
                                   CancellationToken token);

private:
    void start();

    bool snapshotMode_ = false;
    bool reduceMotion_ = false;
    bool present_ = false;
    int replayCount_ = 0;
    OnboardingTimelineTask task_;
};

} // namespace corvelle
