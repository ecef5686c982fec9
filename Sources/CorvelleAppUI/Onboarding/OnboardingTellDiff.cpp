/*
 * Turns a word diff of two texts into runs, cutting removed and unchanged segments wherever a tell
 * starts or ends. The offset `c` tracks the position in the original, which the tells refer to;
 * inserted text has no place there and does not move it.
 */
#include "CorvelleAppUI/Onboarding/OnboardingTellDiff.h"

#include <algorithm>

namespace corvelle {

namespace {

bool endsInSpace(const QString& text) {
    return !text.isEmpty() && text.back().isSpace();
}
bool startsWithSpace(const QString& text) {
    return !text.isEmpty() && text.front().isSpace();
}

} // namespace

OnboardingTellDiff::OnboardingTellDiff(const QString& original, const QString& revised,
                                       const QList<TextRange>& tells) {
    using Kind = DiffSegment::Kind;
    const QList<DiffSegment> segments = WordDiff::diff(original, revised);
    qsizetype c = 0;
    for (qsizetype k = 0; k < segments.size(); ++k) {
        const DiffSegment& segment = segments[k];
        const QString& text = segment.text;
        if (segment.kind == Kind::inserted) {
            // Removed "cat" followed by inserted "dog" would read "catdog", so a space run of its
            // own, marked by the last flag, goes between them.
            if (k > 0 && segments[k - 1].kind == Kind::removed && !segments[k - 1].text.isEmpty() &&
                !endsInSpace(segments[k - 1].text) && !text.isEmpty() && !startsWithSpace(text))
                runs.append({QStringLiteral(" "), Kind::inserted, false, true});
            runs.append({text, Kind::inserted, false, false});
            continue;
        }
        const qsizetype length = text.size();
        qsizetype e = 0;
        for (const TextRange& tell : tells) {
            // Clips the tell to this segment and to what is not yet emitted. With c = 10 and
            // length 8, a tell from 12 to 20 gives 12 to 18; the next segment that is not inserted
            // takes the rest. Tells must come in ascending order, as `e` never moves back.
            const qsizetype start = std::max(tell.location, c + e);
            const qsizetype end = std::min(tell.end(), c + length);
            if (end <= start)
                continue;
            const qsizetype d = start - c, n = end - start;
            if (d > e)
                runs.append({text.mid(e, d - e), segment.kind, false, false});
            runs.append({text.mid(d, n), segment.kind, true, false});
            e = d + n;
        }
        if (e < length)
            runs.append({text.mid(e), segment.kind, false, false});
        c += length;
    }
}

} // namespace corvelle
