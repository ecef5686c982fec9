#pragma once

#include "CorvelleShared/Text/Models.h"
#include "CorvelleShared/Text/Readability.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <set>

namespace corvelle {

// One run of words of an example message: kept, cut at its beat, or added at its beat.
struct OnboardingEditSegment {
    enum class Kind { keep, cut, add };

    Kind kind = Kind::keep;
    // Words separated by single spaces, with their punctuation.
    QString text;
    // The 0-based beat at which a cut is struck and removed or an addition inserted; 0 for keep.
    int beat = 0;
    // Indices into the writing principles that the change serves; empty for keep.
    QList<int> principles;

    bool operator==(const OnboardingEditSegment&) const = default;
};

// The answer the rewritten message gets.
struct OnboardingReply {
    QString from;
    QString text;

    bool operator==(const OnboardingReply&) const = default;
};

// One word of the merged draft and rewrite, as the before/after animation works on it.
struct OnboardingEditToken {
    // Segment index × 1000 + word index within the segment.
    int id = 0;
    QString text;
    OnboardingEditSegment::Kind kind = OnboardingEditSegment::Kind::keep;
    int beat = 0;
    // For an added word, its position among all added words of its beat; 0 otherwise.
    int orderInBeat = 0;
    bool isLastInSegment = false;
    // The word overlaps a tell phrase of the draft; never for added words.
    bool isTell = false;

    bool operator==(const OnboardingEditToken&) const = default;
};

// A built-in example message, rewritten beat by beat in onboarding. Fixed data: the derived
// fields are computed once when the example is built.
struct OnboardingEditExample {
    OnboardingEditExample(int id, QString label, QString situation, QString recipient, QString channel,
                          OnboardingReply reply, QList<OnboardingEditSegment> segments, QStringList tells);

    int id = 0;
    QString label;     // the tab's title
    QString situation; // the welcome step's phrase for it
    QString recipient;
    QString channel;
    OnboardingReply reply;
    // In the reading order of the merged text.
    QList<OnboardingEditSegment> segments;
    // Phrases of the draft that read as machine-written, in the order they occur.
    QStringList tells;

    QString original; // keep and cut segments joined with spaces
    QString revised;  // keep and add segments joined with spaces
    Readability readability;
    int beatCount = 1;
    QList<OnboardingEditToken> tokens;

    // The five examples, built once on first use (from any thread) and then only read.
    static const QList<OnboardingEditExample>& all();

    // The principles of the cut and add segments of that beat.
    std::set<int> principles(int beat) const;
    // Words of the add segments of that beat.
    int addCount(int beat) const;

    // The word tokens of `segments`: kept and cut words are found in `original` in order, to mark
    // those that overlap a tell range.
    static QList<OnboardingEditToken> tokensOf(const QList<OnboardingEditSegment>& segments,
                                               const QString& original, const QList<TextRange>& tells);
};

} // namespace corvelle
