#pragma once

#include "CorvelleShared/Text/Models.h"
#include "CorvelleShared/Text/WordDiff.h"

#include <QList>
#include <QString>

namespace corvelle {

// The runs of a word diff with the tell phrases of the original marked: kept and removed text is
// split at the tells, inserted text never carries one.
struct OnboardingTellDiff {
    struct Run {
        QString text;
        DiffSegment::Kind kind = DiffSegment::Kind::equal;
        bool isTell = false;
        // A single space between a removed and an inserted run that would otherwise touch.
        bool isSpacer = false;

        bool operator==(const Run&) const = default;
    };

    OnboardingTellDiff() = default;
    // `tells` are UTF-16 ranges into `original`, in ascending order.
    OnboardingTellDiff(const QString& original, const QString& revised, const QList<TextRange>& tells);

    QList<Run> runs;

    bool operator==(const OnboardingTellDiff&) const = default;
};

} // namespace corvelle
