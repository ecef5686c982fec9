#pragma once

#include "CorvelleEngine/Accessibility/FocusedTextReader.h"
#include "CorvelleEngine/Text/AccessibilityTextApplier.h"
#include "CorvellePlatform/Platform.h"
#include "Support/EventLoop.h"

#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace corvelle::testing {

// Reads until the focused field of the process satisfies `done` (the application and the
// accessibility bus catch up at their own pace): the last field read from that process.
inline std::optional<FocusedField> readUntil(FocusedTextReader& reader, pid_t pid,
                                             const std::function<bool(const FocusedField&)>& done,
                                             std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::optional<FocusedField> last;
    waitUntil(
        [&] {
            const FocusRead read = reader.read();
            const FocusedField* field = read.focusedField();
            if (!field || field->context.processIdentifier != pid)
                return false;
            last = *field;
            return done(*field);
        },
        limit);
    return last;
}

// Writes the target back through the platform's real services, as the engine does on accept, and
// runs the event loop until the outcome; `writtenLate` is told of a rewrite that lands after it.
inline ApplyOutcome applyThrough(const Platform& platform, ApplyTarget target,
                                 TextApplying::WrittenLate writtenLate = {}) {
    AccessibilityTextApplier applier(std::make_shared<SystemApplyEnvironment>(platform), platform.monotonic,
                                     std::chrono::milliseconds(60));
    std::optional<ApplyOutcome> outcome;
    [](AccessibilityTextApplier& applier, ApplyTarget target, TextApplying::WrittenLate late,
       std::optional<ApplyOutcome>& into) -> QCoro::Task<> {
        into = co_await applier.apply(std::move(target), std::move(late));
    }(applier, std::move(target), std::move(writtenLate), outcome);
    waitUntil([&] { return outcome.has_value(); });
    return outcome.value_or(ApplyOutcome::copiedToClipboard);
}

} // namespace corvelle::testing
