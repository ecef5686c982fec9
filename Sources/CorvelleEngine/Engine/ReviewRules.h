#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace corvelle {

// Whether a text may be sent for review at all. Pure functions; the thresholds differ for the
// automatic review after a typing pause and a review the user asked for.
namespace ReviewRules {

// A review needs more words than this: automatically, and when the user asks.
inline constexpr qsizetype automaticMinimumWords = 14;
inline constexpr qsizetype manualMinimumWords = 1;
// An embedded image or file in the field; its text cannot be rewritten around it.
inline constexpr char16_t attachmentCharacter = u'\uFFFC';

class Eligibility {
public:
    enum class Kind { tooLong, eligible, notEligible };

    static Eligibility tooLong(qsizetype words) { return Eligibility(Kind::tooLong, words); }
    static Eligibility eligible() { return Eligibility(Kind::eligible, 0); }
    static Eligibility notEligible() { return Eligibility(Kind::notEligible, 0); }

    Kind kind() const { return kind_; }
    // The text's word count for tooLong; 0 otherwise.
    qsizetype words() const { return words_; }

    bool operator==(const Eligibility&) const = default;

private:
    Eligibility(Kind kind, qsizetype words) : kind_(kind), words_(words) {}
    Kind kind_;
    qsizetype words_;
};

// Words separated by white space, counted in one pass; a text holding any character of a script
// written without spaces is counted by word segmentation instead (WordDiff::wordCount).
qsizetype wordCount(QStringView text);

// Length limits first (so a very long text is too long even with an attachment in it), then the
// attachment character, then the word threshold of the kind of review.
Eligibility eligibility(QStringView text, bool manual);

// The word count of a text over either length limit; nothing for an empty text or one within.
std::optional<qsizetype> overLimitWords(QStringView text);

// Why a requested review is refused; nothing for an empty text.
std::optional<QString> reasonNotReviewable(QStringView text);

} // namespace ReviewRules

} // namespace corvelle
