#pragma once

#include "CorvelleUIKit/Motion.h"
#include "CorvellePlatform/CancellationToken.h"

#include <optional>
#include <utility>

namespace corvelle {

// How a change of a demonstration's state animates: along a curve, or at once when none.
using OnboardingAnimation = std::optional<Curve>;

// The one scripted timeline task of a demonstration page: started when the page appears,
// replaced when its key changes (Replay, another example), cancelled when the page goes. A
// cancelled run resumes at its pending wait, sees the cancellation and returns without touching
// the page again, so only the newest run changes the state.
class OnboardingTimelineTask {
public:
    OnboardingTimelineTask() = default;
    OnboardingTimelineTask(const OnboardingTimelineTask&) = delete;
    OnboardingTimelineTask& operator=(const OnboardingTimelineTask&) = delete;
    ~OnboardingTimelineTask() { cancel(); }

    // Cancels the running task, then starts `run` with a fresh token.
    template <typename Run> void start(Run&& run) {
        cancel();
        token_ = CancellationToken();
        running_ = true;
        std::forward<Run>(run)(token_);
    }
    void cancel() {
        if (std::exchange(running_, false))
            token_.cancel();
    }
    // Started and not cancelled since (a run that ended by itself still counts).
    bool isRunning() const { return running_; }

private:
    CancellationToken token_;
    bool running_ = false;
};

} // namespace corvelle
