#pragma once

#include "CorvelleEngine/Text/ApplyEnvironment.h"
#include "CorvelleEngine/Text/TextApplying.h"
#include "CorvelleEngine/Text/WriteSafety.h"

#include <memory>

namespace corvelle {

// Writes an accepted rewrite into another application's field in place of the reviewed text and
// proves that it landed: through the selected-text attribute where the application takes it,
// else by selecting the text and pasting the rewrite, and when neither can be done or proven,
// by leaving the rewrite on the clipboard. Nothing is written once the field no longer holds the
// original at its range, key strokes go only to the target while its field has the focus, and no
// paste follows an accessibility write that changed the field into something unexpected.
class AccessibilityTextApplier final : public TextApplying {
public:
    // The application passes the system's environment and a verification interval of 60 ms.
    AccessibilityTextApplier(std::shared_ptr<ApplyEnvironment> environment, std::shared_ptr<Clock> clock,
                             Clock::Duration verifyInterval);

    // Runs on after this object is gone: everything it needs is held by the call. A write the
    // application did not answer within 3 s ends copiedToClipboard; its field is watched until
    // 10 s after the write, and what the application carries out late is finished there and told
    // through `writtenLate`.
    QCoro::Task<ApplyOutcome> apply(ApplyTarget target, WrittenLate writtenLate) override;

    // Readings of a paste verification: 21, plus one per 100 UTF-16 units of a non-empty
    // rewrite, at most 101.
    static int pasteVerifyAttempts(const QString& revised);

private:
    std::shared_ptr<ApplyEnvironment> environment_;
    WriteSafety safety_;
};

} // namespace corvelle
