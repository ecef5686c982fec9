#pragma once

#include "CorvelleEngine/Accessibility/TextMarkers.h"
#include "CorvelleEngine/Text/TextApplying.h"
#include "CorvelleEngine/Text/WritableTextField.h"
#include "CorvellePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <chrono>
#include <memory>
#include <optional>

namespace corvelle {

// A field that held the original text at the target range when `value` was read from it.
struct CheckedField {
    ApplyTarget target;
    std::shared_ptr<WritableTextField> field;
    QString value;
};

// A field whose selection was proven to cover the original text.
struct ConfirmedSelection {
    CheckedField checked;
};

// The rules that keep a write from damaging the user's text in another application: the
// selection is proven before anything replaces it, and the field is read back after a write
// until the rewrite is found where it belongs. Every check names its strictness: literal
// identity, compact equality or letters-and-digits equality. Main thread; the waits suspend.
struct WriteSafety {
    // After all readings: the field as before, the original still in place, or no reading at all
    // (ignored); or changed, the original gone and the rewrite not found (changedUnrecognizably).
    struct Verification {
        enum class Kind { verified, ignored, changedUnrecognizably };
        Kind kind = Kind::ignored;
        // For verified: the value read back and where the rewrite stands in it.
        QString value;
        TextRange range;
    };

    // What a reading of the field holds after a replacement of the target was sent over the
    // value before it: that value unchanged, the rewrite in place, the value with the reviewed
    // text taken out and nothing put in (a replacement is a deletion and then an insertion, and
    // an application that answers late may carry out only the first), or anything else.
    enum class Holding { original, rewrite, gap, other };

    // The last reading after a write that timed out, and what it holds; for a rewrite, where it
    // stands.
    struct LateAnswer {
        Holding holding = Holding::other;
        QString value;
        TextRange range;
    };

    static constexpr std::chrono::milliseconds selectionWait{40};

    Clock::Duration verifyInterval{std::chrono::milliseconds(60)};
    std::shared_ptr<Clock> clock;

    // Reads "AXValue" up to `attempts` times, verifyInterval apart, until the rewrite is found.
    QCoro::Task<Verification> verify(ConfirmedSelection selection, int attempts) const;
    // After a write the application did not answer in time, which it may still carry out: reads
    // "AXValue" `askEvery` apart until the application answers, for at most `answerWithin`, then
    // as verify does for `attempts` readings in all, until the rewrite reads back. What the last
    // reading holds; nothing when the application never answered.
    QCoro::Task<std::optional<LateAnswer>> verifyTimedOutWrite(ConfirmedSelection selection, int attempts,
                                                               Clock::Duration answerWithin,
                                                               Clock::Duration askEvery) const;
    // Selects the target range through "AXSelectedTextRange": at most three attempts 40 ms apart.
    QCoro::Task<bool> selectByIndices(CheckedField checked) const;
    // Selects the target range through text markers, trying each way of mapping it in turn; a
    // candidate must hold the original text with the same edges and the same neighbours.
    QCoro::Task<bool> selectByMarkers(CheckedField checked, TextMarkers::Support support) const;
    // Writes the marker range as the selection once and checks it up to four times, 40 ms apart.
    QCoro::Task<bool> selectMarkerRange(AXTextMarkerRange range, std::shared_ptr<WritableTextField> field,
                                        QString expecting, bool wholeField) const;

    // Where the rewrite stands in `value`, a reading of the field after a write of the target over
    // `before`, the field's value when the write was made. The whole field is compared: the text
    // before the range and the text after it unchanged, and between them the rewrite (literally or
    // compact-equal), or, once the original no longer stands at its place, a text with the
    // rewrite's letters and digits and no character an application would not have written.
    static std::optional<TextRange> writtenRange(QStringView value, QStringView before,
                                                 const ApplyTarget& target);
    // What `value`, read after a replacement of the target was sent over `before`, holds. Only the
    // very value before counts as the original, and only the very value before with the target
    // range taken out as the gap.
    static Holding holding(QStringView value, QStringView before, const ApplyTarget& target);
    // The target of the insertion that finishes a replacement whose deletion alone was carried
    // out: nothing to replace at the target's location, the same rewrite.
    static ApplyTarget gapTarget(const ApplyTarget& target);
    // Whether the original text still stands at the target range of `value`. A rewrite that
    // extends the original and stands there itself does not count as the original.
    static bool isOriginalInPlace(QStringView value, QStringView before, const ApplyTarget& target);
    // Both empty, or both non-empty with white space (or not) alike at the first and at the last
    // code unit.
    static bool hasSameEdges(QStringView first, QStringView second);
    // Whether the texts around a candidate match the characters of `value` just before and just
    // after `range`, compared in their compact forms; positions outside `value` always match.
    static bool neighborsMatch(const std::optional<QString>& before, const std::optional<QString>& after,
                               QStringView value, const TextRange& range);

private:
    // Readings until the rewrite is found, starting with `first` when there is one: the
    // verification when it was found, and the last value read.
    struct ReadBack {
        std::optional<Verification> verified;
        std::optional<QString> last;
    };
    QCoro::Task<ReadBack> readBack(CheckedField checked, int attempts, std::optional<QString> first) const;
};

} // namespace corvelle
