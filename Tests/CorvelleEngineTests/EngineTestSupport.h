#pragma once

#include "CorvelleEngine/Accessibility/FocusMonitoring.h"
#include "CorvelleEngine/Text/TextApplying.h"
#include "CorvellePlatform/Scripted/ScriptedAccessibility.h"
#include "Support/Deferred.h"

#include <QRectF>
#include <deque>
#include <map>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace corvelle {

// Readable failure messages for phases.
inline const char* caseName(SuggestionPhase::Case kind) {
    static const char* names[] = {"watching",          "analyzing", "streaming", "ready",
                                  "applying",          "polished",  "tooLong",   "applied",
                                  "copiedToClipboard", "failed",    "idle"};
    return names[int(kind)];
}
inline void PrintTo(SuggestionPhase::Case kind, std::ostream* out) {
    *out << caseName(kind);
}
inline void PrintTo(const SuggestionPhase& phase, std::ostream* out) {
    *out << caseName(phase.kind());
    if (const auto context = phase.context())
        *out << "(\"" << context->text.toStdString() << "\" pid " << context->processIdentifier << ")";
    if (const auto* failed = phase.as<SuggestionPhase::Failed>())
        *out << " \"" << failed->message.toStdString() << "\"";
    if (const auto* streaming = phase.as<SuggestionPhase::Streaming>())
        *out << " partial \"" << streaming->partial.toStdString() << "\"";
    if (const auto suggestion = phase.suggestion())
        *out << " -> \"" << suggestion->revised.toStdString() << "\"";
}

} // namespace corvelle

namespace corvelle::testing {

// An accessibility element that is equal to every element made with the same number.
inline AccessibilityElement element(int number) {
    static auto* accessibility = new ScriptedAccessibility();
    static auto* states = new std::map<int, std::shared_ptr<ScriptedElementState>>();
    auto& state = (*states)[number];
    if (!state)
        state = accessibility->makeElement();
    return accessibility->element(state);
}

// A focus monitor the test plays: it sends the reads and sees what the engine asked.
class ScriptedFocusMonitor final : public FocusMonitoring {
public:
    struct Refresh {
        bool forceNotify;
        FocusReadOrigin origin;
        bool operator==(const Refresh&) const = default;
    };

    void setOnUpdate(UpdateHandler handler) override { handler_ = std::move(handler); }
    void start() override {
        isRunning = true;
        ++starts;
    }
    void stop() override {
        isRunning = false;
        ++stops;
    }
    void refresh(bool forceNotify, FocusReadOrigin origin) override {
        refreshes.push_back({forceNotify, origin});
        if (auto read = std::exchange(nextRead, std::nullopt))
            send(*read, origin);
    }

    // Control interface.
    void send(const FocusRead& read, FocusReadOrigin origin = FocusReadOrigin::notification) {
        if (handler_)
            handler_(read, origin);
    }
    bool hasHandler() const { return bool(handler_); }

    // What the next refresh reads, when the test says.
    std::optional<FocusRead> nextRead;
    bool isRunning = false;
    int starts = 0;
    int stops = 0;
    std::vector<Refresh> refreshes;

private:
    UpdateHandler handler_;
};

// A text applier whose answers the test gives when it chooses, and which keeps each apply's way
// of telling that its rewrite landed late.
class ScriptedTextApplier final : public TextApplying {
public:
    QCoro::Task<ApplyOutcome> apply(ApplyTarget target, WrittenLate late) override {
        targets.push_back(target);
        writtenLate.push_back(std::move(late));
        Deferred<ApplyOutcome> answer;
        answers.push_back(answer);
        co_return co_await answer;
    }

    // Answers the oldest open apply.
    void answer(ApplyOutcome outcome) {
        auto next = answers.front();
        answers.pop_front();
        next.resolve(outcome);
    }

    std::vector<ApplyTarget> targets;
    std::vector<WrittenLate> writtenLate;
    std::deque<Deferred<ApplyOutcome>> answers;
};

} // namespace corvelle::testing
