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
// tells the scene how to animate it, with reduce motion already applied. Main thread only.
class OnboardingDemoTimeline : public QObject {
    Q_OBJECT
public:
    ~OnboardingDemoTimeline() override;

    void setSnapshotMode(bool value) { snapshotMode_ = value; }
    bool snapshotMode() const { return snapshotMode_; }
    // Read when a run starts; that run keeps its choice.
    void setReduceMotion(bool value);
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

    // A spring that becomes an ease of `seconds` under reduce motion.
    static Curve spring(const Spring& spring, double seconds) {
        return Curve::springy(spring).orUnderReduceMotion(Curve::easeInOut(seconds));
    }

    // Changes the state with `change`, then says so, with the curve as the run's motion policy
    // resolves it.
    template <typename Change> void commit(OnboardingAnimation animation, Change&& change) {
        change();
        if (animation)
            animation = motion_.resolve(*animation);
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
    MotionPolicy motion_; // the running story's, or the next one's while none runs
    bool present_ = false;
    int replayCount_ = 0;
    OnboardingTimelineTask task_;
};

} // namespace corvelle
