#include "CorvelleEngine/Text/AccessibilityTextApplier.h"

#include "CorvelleEngine/Accessibility/AXNames.h"
#include "CorvelleEngine/Accessibility/AppKind.h"
#include "CorvelleEngine/Accessibility/CorvelleLog.h"
#include "CorvelleEngine/Text/TextUnits.h"

#include <algorithm>

namespace corvelle {

namespace {

using namespace std::chrono_literals;

constexpr int accessibilityVerifyAttempts = 11;
// How long an application that let a write time out has to answer a reading of its field before
// the outcome is told; after that, until when from the write its field is still watched, and how
// often it is asked then (each question to an application that does not answer holds the main
// thread for the messaging time-out).
constexpr Clock::Duration lateAnswerWait = 3s;
constexpr Clock::Duration lateAnswerWatch = 10s;
constexpr Clock::Duration lateAnswerAskEvery = 500ms;
// The user's clipboard comes back no earlier than this after the paste shortcut.
constexpr Clock::Duration restoreAfterPaste = 600ms;

void log(const QString& line) {
    qCInfo(CorvelleLog::apply()).noquote() << line;
}

// Whether `value` holds the original text, code unit for code unit, at the target range.
bool holdsOriginal(const QString& value, const ApplyTarget& target) {
    const auto& range = target.range;
    return range.location >= 0 && range.length >= 0 && range.location + range.length <= value.size() &&
           TextUnits::isIdentical(QStringView(value).mid(range.location, range.length), target.original);
}

// One call of apply: the environment and the safety rules are held here, so the call runs to
// its end even when the applier goes away, and so does the watch of a write that timed out.
class Application : public std::enable_shared_from_this<Application> {
public:
    Application(std::shared_ptr<ApplyEnvironment> environment, WriteSafety safety, ApplyTarget target,
                TextApplying::WrittenLate writtenLate)
        : environment_(std::move(environment)), safety_(std::move(safety)), target_(std::move(target)),
          writtenLate_(std::move(writtenLate)) {}

    QCoro::Task<ApplyOutcome> run();

private:
    // The verification of the write; nothing when it was not made, so that a paste may follow.
    // A write that timed out has an outcome of its own: a paste then follows only when the field
    // reads back exactly as before.
    struct Written {
        std::optional<WriteSafety::Verification> verification;
        std::optional<ApplyOutcome> outcome;
    };
    QCoro::Task<Written> writeSelectedText(CheckedField checked);
    // What follows the answer to a write that timed out, from what the field then holds.
    QCoro::Task<Written> finishTimedOutWrite(CheckedField checked, WriteSafety::LateAnswer late);
    // After the write, or without one: the outcome, pasting when nothing was written.
    QCoro::Task<ApplyOutcome> finish(Written written, bool chromium);
    // After a write that timed out was left unanswered (watched_): the application may still carry
    // it out.
    static QCoro::Task<> watchLate(std::shared_ptr<Application> self);
    QCoro::Task<std::optional<ConfirmedSelection>> selectForPaste(CheckedField checked, bool chromium);
    QCoro::Task<ApplyOutcome> paste(std::shared_ptr<WritableTextField> field, ApplyTarget target,
                                    QString before, bool chromium);
    bool holdsReplaced(const QString& value) const;
    std::optional<QString> refusalToType(const WritableTextField& field);
    void placeCaretAfter(WritableTextField& field, const TextRange& written);
    void restoreClipboard();
    ApplyOutcome fallBack(const QString& reason);

    std::shared_ptr<ApplyEnvironment> environment_;
    WriteSafety safety_;
    ApplyTarget target_;
    // The field and what the user had in it before anything was selected: a refusal puts the
    // selection back, so that the user's next key does not replace the words selected for the
    // rewrite. Once the paste shortcut is posted it stays: a late paste must find the range.
    std::shared_ptr<WritableTextField> field_;
    QString userValue_;
    std::optional<AXRange> userSelection_;
    bool selectionMoved_ = false;
    bool pastePosted_ = false;
    // The field as a replacement left it when the application carried out only its deletion:
    // from then on the rewrite is inserted there, and only into exactly that field.
    std::optional<QString> gap_;
    // Whether anything that may still land was sent to the field: a fall-back first looks for it.
    bool writeSent_ = false;
    // A paste's copy of the user's clipboard, given back should the pasted rewrite be found late.
    struct PendingRestore {
        QList<ClipboardItem> saved;
        std::int64_t changeCount = 0;
        Clock::TimePoint posted;
    };
    std::optional<PendingRestore> pendingRestore_;
    TextApplying::WrittenLate writtenLate_;
    // Until when a write that timed out is watched, from the first such write, and the write watched.
    std::optional<Clock::TimePoint> watchUntil_;
    std::optional<CheckedField> watched_;
};

QCoro::Task<ApplyOutcome> Application::run() {
    const auto application = environment_->runningApplication(target_.processIdentifier);
    const bool chromium = AppKind::isChromiumBased(application);
    log(QStringLiteral("Apply: app %1, chromium %2, range %3+%4, original length %5, revised length %6")
            .arg(application && application->bundleIdentifier ? *application->bundleIdentifier
                                                              : QStringLiteral("?"))
            .arg(chromium ? "true" : "false")
            .arg(target_.range.location)
            .arg(target_.range.length)
            .arg(target_.original.size())
            .arg(target_.revised.size()));

    const auto field = environment_->field(target_.element, target_.processIdentifier);
    if (!field)
        co_return fallBack(QStringLiteral("no focused element"));
    const auto value = field->string(AXNames::value);
    if (!value)
        co_return fallBack(QStringLiteral("value unreadable"));
    log(QStringLiteral("Field value length %1").arg(value->size()));
    if (!holdsOriginal(*value, target_))
        co_return fallBack(QStringLiteral("text is no longer at its range"));
    field_ = field;
    userValue_ = *value;
    userSelection_ = field->range(AXNames::selectedTextRange);

    Written written;
    if (!chromium) {
        CheckedField checked{target_, field, *value};
        written = co_await writeSelectedText(std::move(checked));
    }
    const ApplyOutcome outcome = co_await finish(std::move(written), chromium);
    co_return outcome;
}

QCoro::Task<ApplyOutcome> Application::finish(Written written, bool chromium) {
    if (written.outcome)
        co_return *written.outcome;
    if (written.verification) {
        switch (written.verification->kind) {
        case WriteSafety::Verification::Kind::verified:
            log(QStringLiteral("AX write verified"));
            co_return ApplyOutcome::written;
        case WriteSafety::Verification::Kind::changedUnrecognizably:
            co_return fallBack(QStringLiteral("AX write changed the field unrecognizably"));
        case WriteSafety::Verification::Kind::ignored:
            log(QStringLiteral("AX write ignored"));
            break;
        }
    }
    // Once the deletion alone was carried out, the paste, too, goes into the gap.
    ApplyTarget pasted = target_;
    QString before = userValue_;
    if (gap_) {
        pasted = WriteSafety::gapTarget(target_);
        before = *gap_;
    }
    const ApplyOutcome outcome = co_await paste(field_, std::move(pasted), std::move(before), chromium);
    co_return outcome;
}

QCoro::Task<Application::Written> Application::writeSelectedText(CheckedField checked) {
    selectionMoved_ = true;
    const bool selected = co_await safety_.selectByIndices(checked);
    if (!selected) {
        log(QStringLiteral("AX path: selection not confirmed"));
        co_return Written{};
    }
    // An empty selection proves nothing about the text around it: an insertion into the gap is
    // made only while the field is exactly the gap.
    if (gap_ && checked.field->string(AXNames::value) != gap_) {
        log(QStringLiteral("AX path: the field changed after the deletion"));
        co_return Written{};
    }
    writeSent_ = true;
    const AXError error = checked.field->set(AXNames::selectedText, checked.target.revised);
    ConfirmedSelection selection{checked};
    if (error == AXError::cannotComplete) {
        // The application may still carry the write out: nothing more is written before the
        // field has been read back from it.
        log(QStringLiteral("AX write timed out; reading the field back"));
        if (!watchUntil_)
            watchUntil_ = safety_.clock->now() + lateAnswerWatch;
        auto late = co_await safety_.verifyTimedOutWrite(std::move(selection), accessibilityVerifyAttempts,
                                                         lateAnswerWait, safety_.verifyInterval);
        if (!late) {
            const ApplyOutcome outcome = fallBack(QStringLiteral("no answer after the AX write timed out"));
            if (outcome == ApplyOutcome::copiedToClipboard && !watched_) {
                watched_ = checked;
                std::shared_ptr<Application> self = shared_from_this();
                watchLate(std::move(self));
            }
            co_return Written{std::nullopt, outcome};
        }
        WriteSafety::LateAnswer answer = std::move(*late);
        const Written finished = co_await finishTimedOutWrite(std::move(checked), std::move(answer));
        co_return finished;
    }
    if (error != AXError::success) {
        log(QStringLiteral("AX write failed: error %1").arg(int(error)));
        co_return Written{};
    }
    const auto verification = co_await safety_.verify(std::move(selection), accessibilityVerifyAttempts);
    co_return Written{verification, std::nullopt};
}

QCoro::Task<Application::Written> Application::finishTimedOutWrite(CheckedField checked,
                                                                   WriteSafety::LateAnswer late) {
    switch (late.holding) {
    case WriteSafety::Holding::rewrite:
        log(QStringLiteral("Late AX write verified"));
        // The caret was not put after the rewrite, as the answer never came.
        placeCaretAfter(*checked.field, late.range);
        co_return Written{std::nullopt, ApplyOutcome::written};
    case WriteSafety::Holding::original:
        log(QStringLiteral("Timed-out AX write left the field unchanged"));
        co_return Written{};
    case WriteSafety::Holding::gap: {
        // The reviewed text was taken out and the insertion never made: the field is just what
        // the insertion needs.
        log(QStringLiteral("Timed-out AX write deleted the text only; inserting the rewrite"));
        gap_ = late.value;
        CheckedField gap{WriteSafety::gapTarget(checked.target), checked.field, late.value};
        const Written inserted = co_await writeSelectedText(std::move(gap));
        co_return inserted;
    }
    case WriteSafety::Holding::other:
        break;
    }
    co_return Written{std::nullopt,
                      fallBack(QStringLiteral("timed-out AX write changed the field unrecognizably"))};
}

// The outcome said the rewrite was left on the clipboard; the field is asked now and then until
// the watch ends. Once the application answers, a rewrite it carried out is told, and a deletion
// it carried out alone is finished by inserting the rewrite into the gap; nothing is pasted this
// late, and a field that holds anything else is left to the user.
QCoro::Task<> Application::watchLate(std::shared_ptr<Application> self) {
    const auto clock = self->safety_.clock;
    co_await clock->sleep(lateAnswerAskEvery);
    CheckedField checked = *self->watched_;
    ConfirmedSelection selection{checked};
    const Clock::Duration left = std::max(Clock::Duration::zero(), *self->watchUntil_ - clock->now());
    auto late = co_await self->safety_.verifyTimedOutWrite(std::move(selection), accessibilityVerifyAttempts,
                                                           left, lateAnswerAskEvery);
    if (!late)
        co_return;
    log(QStringLiteral("The field answered after the outcome was told"));
    WriteSafety::LateAnswer answer = std::move(*late);
    const Written written = co_await self->finishTimedOutWrite(std::move(checked), std::move(answer));
    const bool landed =
        written.outcome == ApplyOutcome::written ||
        (written.verification && written.verification->kind == WriteSafety::Verification::Kind::verified);
    if (!landed)
        co_return;
    log(QStringLiteral("Rewrite written late"));
    if (self->writtenLate_)
        self->writtenLate_();
}

QCoro::Task<std::optional<ConfirmedSelection>> Application::selectForPaste(CheckedField checked,
                                                                           bool chromium) {
    selectionMoved_ = true;
    if (chromium) {
        const TextMarkers::Support support(checked.field->parameterizedAttributeNames());
        if (support.text) {
            const bool selected = co_await safety_.selectByMarkers(checked, support);
            if (selected)
                co_return ConfirmedSelection{checked};
        } else {
            log(QStringLiteral("Markers: not supported by this element"));
        }
    }
    const bool selected = co_await safety_.selectByIndices(checked);
    if (selected)
        co_return ConfirmedSelection{checked};
    log(QStringLiteral("Paste: selection not confirmed"));
    co_return std::nullopt;
}

// Right before the paste shortcut: the field must still hold the original at its range and
// still be the focused element of its application. The reason not to type, or nothing.
std::optional<QString> Application::refusalToType(const WritableTextField& field) {
    const auto value = field.string(AXNames::value);
    if (!value || !holdsReplaced(*value))
        return QStringLiteral("text is no longer at its range");
    const auto focused = environment_->field(std::nullopt, target_.processIdentifier);
    if (!focused || !(focused->element() == field.element()))
        return QStringLiteral("the field no longer has the focus");
    return std::nullopt;
}

// Whether the field still holds what the rewrite replaces: the original at its range or, once the
// deletion alone was carried out, exactly the field it left.
bool Application::holdsReplaced(const QString& value) const {
    return gap_ ? TextUnits::isIdentical(value, *gap_) : holdsOriginal(value, target_);
}

QCoro::Task<ApplyOutcome> Application::paste(std::shared_ptr<WritableTextField> field, ApplyTarget target,
                                             QString before, bool chromium) {
    const bool released = co_await environment_->waitForModifierRelease();
    if (!released)
        co_return fallBack(QStringLiteral("modifier keys still held"));
    const auto value = field->string(AXNames::value);
    if (!value)
        co_return fallBack(QStringLiteral("value unreadable before paste"));
    if (WriteSafety::writtenRange(*value, before, target)) {
        log(QStringLiteral("Late AX write detected before paste"));
        co_return ApplyOutcome::written;
    }
    if (!holdsReplaced(*value))
        co_return fallBack(QStringLiteral("text is no longer at its range"));
    const CheckedField checked{target, field, *value};
    const auto selection = co_await selectForPaste(checked, chromium);
    if (!selection)
        co_return fallBack(QStringLiteral("could not select the text"));

    auto saved = environment_->snapshotClipboard();
    const std::int64_t changeCount = environment_->writeClipboardPrivately(target_.revised);
    if (const auto refusal = refusalToType(*field))
        co_return fallBack(*refusal);
    const auto posted = safety_.clock->now();
    switch (environment_->postCommand(Qt::Key_V, target_.processIdentifier)) {
    case Keyboard::PostResult::posted:
        pastePosted_ = writeSent_ = true;
        pendingRestore_ = PendingRestore{std::move(saved), changeCount, posted};
        break;
    case Keyboard::PostResult::focusElsewhere:
        co_return fallBack(QStringLiteral("the keyboard focus is in another application"));
    case Keyboard::PostResult::failed:
        co_return fallBack(QStringLiteral("the paste shortcut could not be posted"));
    }
    log(QStringLiteral("Paste posted"));

    const auto verification =
        co_await safety_.verify(*selection, AccessibilityTextApplier::pasteVerifyAttempts(target_.revised));
    switch (verification.kind) {
    case WriteSafety::Verification::Kind::verified:
        log(QStringLiteral("Paste verified"));
        placeCaretAfter(*field, verification.range);
        restoreClipboard();
        co_return ApplyOutcome::written;
    case WriteSafety::Verification::Kind::ignored:
        co_return fallBack(QStringLiteral("paste verify timed out"));
    case WriteSafety::Verification::Kind::changedUnrecognizably:
        break;
    }
    co_return fallBack(QStringLiteral("paste changed the field unrecognizably"));
}

// Some editors keep their cursor where it was when their selection is set over accessibility
// (KDE's text editor): after the paste it would stand before or inside the rewrite.
void Application::placeCaretAfter(WritableTextField& field, const TextRange& written) {
    const AXRange caret{written.location + written.length, 0};
    if (field.range(AXNames::selectedTextRange) != caret)
        field.set(AXNames::selectedTextRange, caret);
}

// After a verified paste: the user's clipboard items come back no earlier than 0.6 s after the
// paste shortcut, unless the user copied something meanwhile.
void Application::restoreClipboard() {
    if (!pendingRestore_)
        return;
    const auto delay = std::max(Clock::Duration::zero(),
                                restoreAfterPaste - (safety_.clock->now() - pendingRestore_->posted));
    environment_->restoreClipboard(std::move(pendingRestore_->saved), delay, pendingRestore_->changeCount);
    pendingRestore_.reset();
}

ApplyOutcome Application::fallBack(const QString& reason) {
    const bool mayRestoreSelection = selectionMoved_ && !pastePosted_ && userSelection_;
    const auto value =
        field_ && (writeSent_ || mayRestoreSelection) ? field_->string(AXNames::value) : std::nullopt;
    // What was sent may land after its verification gave up, even after the wait for a late
    // answer: a rewrite standing in the field is not reported as left on the clipboard.
    if (writeSent_ && value) {
        if (const auto written = WriteSafety::writtenRange(*value, userValue_, target_)) {
            log(QStringLiteral("Rewrite read back before falling back (%1)").arg(reason));
            placeCaretAfter(*field_, *written);
            restoreClipboard();
            return ApplyOutcome::written;
        }
    }
    log(QStringLiteral("Fallback to clipboard: %1").arg(reason));
    if (mayRestoreSelection && value == userValue_ &&
        field_->range(AXNames::selectedTextRange) != userSelection_)
        field_->set(AXNames::selectedTextRange, *userSelection_);
    environment_->writeClipboardPrivately(target_.revised);
    return ApplyOutcome::copiedToClipboard;
}

QCoro::Task<ApplyOutcome> applyNow(std::shared_ptr<ApplyEnvironment> environment, WriteSafety safety,
                                   ApplyTarget target, TextApplying::WrittenLate writtenLate) {
    const auto application = std::make_shared<Application>(std::move(environment), std::move(safety),
                                                           std::move(target), std::move(writtenLate));
    const ApplyOutcome outcome = co_await application->run();
    co_return outcome;
}

} // namespace

AccessibilityTextApplier::AccessibilityTextApplier(std::shared_ptr<ApplyEnvironment> environment,
                                                   std::shared_ptr<Clock> clock,
                                                   Clock::Duration verifyInterval)
    : environment_(std::move(environment)), safety_{verifyInterval, std::move(clock)} {}

QCoro::Task<ApplyOutcome> AccessibilityTextApplier::apply(ApplyTarget target, WrittenLate writtenLate) {
    return applyNow(environment_, safety_, std::move(target), std::move(writtenLate));
}

int AccessibilityTextApplier::pasteVerifyAttempts(const QString& revised) {
    if (revised.isEmpty())
        return 21;
    return 21 + static_cast<int>(std::min<qsizetype>(revised.size() / 100, 80));
}

} // namespace corvelle
