/*
 * Decides whether a field's selection covers the original before a write, and what the field holds
 * after it. Selection goes by character indices or by text markers, and is confirmed by reading it
 * back. After a write, the field's new value is compared with the value from before it: the text
 * around the target range has to be unchanged and the middle has to be the rewrite. The coroutines
 * pause between readings because an application may apply a change late.
 */
#include "CorvelleEngine/Text/WriteSafety.h"

#include "CorvelleEngine/Accessibility/AXNames.h"
#include "CorvelleEngine/Accessibility/ComposedCharacters.h"
#include "CorvelleEngine/Accessibility/CorvelleLog.h"
#include "CorvelleEngine/Accessibility/MarkerRangeFinder.h"
#include "CorvelleEngine/Text/TextNormalizer.h"
#include "CorvelleEngine/Text/TextUnits.h"

namespace corvelle {

namespace {

// Identical texts are also compact-equal; the first test spares the normalising.
bool isIdenticalOrCompactEqual(QStringView first, QStringView second) {
    return TextUnits::isIdentical(first, second) || TextNormalizer::isCompactEqual(first, second);
}

// Whether `text` begins with `prefix` as texts compare: canonically equivalent forms are equal.
bool beginsWith(QStringView text, QStringView prefix) {
    // Both sides are composed before comparing, so "e" is no prefix of "e" followed by a combining
    // acute accent.
    return text.toString()
        .normalized(QString::NormalizationForm_C)
        .startsWith(prefix.toString().normalized(QString::NormalizationForm_C));
}

// Compares the text read beside a marker range with the character at `index`. An index outside the
// value means that the range touches the field's edge, where there is no neighbour to compare.
bool matchesAt(const std::optional<QString>& neighbor, QStringView value, qsizetype index) {
    if (index < 0 || index >= value.size())
        return true;
    const QString whole = value.toString();
    // The index may fall inside a surrogate pair or a longer character, so the whole character
    // around it is taken.
    const TextRange at = ComposedCharacters::containing(whole, index);
    const QString character = TextNormalizer::compact(QStringView(whole).mid(at.location, at.length));
    const QString text = TextNormalizer::compact(neighbor.value_or(QString()));
    // White space compacts to nothing. Beside it, a missing or blank neighbour matches; beside a
    // visible character, a missing neighbour is a mismatch.
    if (character.isEmpty())
        return text.isEmpty();
    return text.normalized(QString::NormalizationForm_C) ==
           character.normalized(QString::NormalizationForm_C);
}

// Whether `text` holds a character no application puts into a text it was given and that the
// rewrite does not hold: a control character other than white space, a lone surrogate, a private
// or unassigned code point. A toolkit that reads past the end of the text it was given writes
// such characters (a terminating NUL first of all).
bool holdsStrayCharacters(QStringView text, QStringView revised) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        // Tab, the line breaks and U+0085 are control characters by category, yet ordinary in
        // text.
        const bool whiteSpace = (c >= 0x09 && c <= 0x0D) || c == 0x85;
        switch (QChar::category(c)) {
        case QChar::Other_Control:
            if (whiteSpace)
                continue;
            break;
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
            break;
        default:
            continue;
        }
        // A suspicious character that the rewrite itself contains was written on purpose and does
        // not count.
        const QString character = QString::fromUcs4(&c, 1);
        if (!revised.contains(character))
            return true;
    }
    return false;
}

void log(const QString& line) {
    qCInfo(CorvelleLog::apply()).noquote() << line;
}

// The selection covers exactly the original: the selected text is the original and, where the
// field reports its selected range, that range is the wanted one.
bool selectionMatches(const CheckedField& checked) {
    // With a reported range the position is settled, so the text may differ in spacing and quotes.
    // Without one the text is the sole evidence and has to be identical.
    const auto selected = checked.field->string(AXNames::selectedText);
    if (!selected)
        return false;
    const auto& target = checked.target;
    const auto range = checked.field->range(AXNames::selectedTextRange);
    if (!range)
        return TextUnits::isIdentical(*selected, target.original);
    return *range == AXRange{target.range.location, target.range.length} &&
           isIdenticalOrCompactEqual(*selected, target.original);
}

bool setSelection(const CheckedField& checked, int attempt) {
    const auto& range = checked.target.range;
    if (checked.field->set(AXNames::selectedTextRange, AXRange{range.location, range.length}) ==
        AXError::success)
        return true;
    log(QStringLiteral("Selection set failed (attempt %1)").arg(attempt));
    return false;
}

// Whether `text` is the original as a marker selection must hold it.
bool holdsOriginal(const std::optional<QString>& text, const QString& original, bool wholeField) {
    // Compact equality ignores white space, so "word " would pass for "word"; the edge test tells
    // them apart. A whole-field range is exempt from it.
    return text && TextNormalizer::isCompactEqual(*text, original) &&
           (wholeField || WriteSafety::hasSameEdges(*text, original));
}

} // namespace

// Reads the value up to `attempts` times until the rewrite is recognised. A given `first` serves
// as the first reading without asking again, and `last` keeps the latest answer even when later
// readings fail. Three attempts without `first` read at once, after one interval and after two.
QCoro::Task<WriteSafety::ReadBack> WriteSafety::readBack(CheckedField checked, int attempts,
                                                         std::optional<QString> first) const {
    // Copied before the first suspension, so that the loop does not reach for them through `this`
    // afterwards.
    const auto clock = this->clock;
    const auto interval = verifyInterval;
    std::optional<QString> last = std::move(first);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0 || !last) {
            if (attempt > 0)
                co_await clock->sleep(interval);
            const auto value = checked.field->string(AXNames::value);
            if (!value)
                continue;
            last = value;
        }
        if (const auto range = writtenRange(*last, checked.value, checked.target))
            co_return ReadBack{Verification{Verification::Kind::verified, *last, *range}, last};
    }
    co_return ReadBack{std::nullopt, last};
}

QCoro::Task<WriteSafety::Verification> WriteSafety::verify(ConfirmedSelection selection, int attempts) const {
    // The reference stays valid across suspensions because `selection` is the coroutine's own
    // copy.
    const CheckedField& checked = selection.checked;
    const ReadBack read = co_await readBack(checked, attempts, std::nullopt);
    if (read.verified)
        co_return *read.verified;
    const auto& last = read.last;
    // Having no answer at all counts as ignored, as does a value in which the original still
    // stands at its place.
    if (!last || TextUnits::isIdentical(*last, checked.value) ||
        isOriginalInPlace(*last, checked.value, checked.target))
        co_return Verification{Verification::Kind::ignored, {}, {}};
    co_return Verification{Verification::Kind::changedUnrecognizably, {}, {}};
}

QCoro::Task<std::optional<WriteSafety::LateAnswer>>
WriteSafety::verifyTimedOutWrite(ConfirmedSelection selection, int attempts, Clock::Duration answerWithin,
                                 Clock::Duration askEvery) const {
    const CheckedField checked = selection.checked;
    const auto clock = this->clock;
    // An application answers in the order it was asked: once it answers a reading, the write
    // sent before it was carried out or refused.
    const auto giveUpAt = clock->now() + answerWithin;
    // The first question is asked without a pause. The deadline is checked between questions, so
    // time spent in a slow reading counts too.
    std::optional<QString> answered = checked.field->string(AXNames::value);
    while (!answered && clock->now() < giveUpAt) {
        co_await clock->sleep(askEvery);
        answered = checked.field->string(AXNames::value);
    }
    if (!answered) {
        log(QStringLiteral("No answer %1 ms after the write timed out")
                .arg(std::chrono::duration_cast<std::chrono::milliseconds>(answerWithin).count()));
        co_return std::nullopt;
    }
    // The answer in hand becomes the first reading, so it is judged before any new question or
    // pause.
    const ReadBack read = co_await readBack(checked, attempts, std::move(answered));
    if (read.verified)
        co_return LateAnswer{Holding::rewrite, read.verified->value, read.verified->range};
    // `last` holds a value here: it started as the answer, and readings that fail do not clear it.
    co_return LateAnswer{holding(*read.last, checked.value, checked.target), *read.last, {}};
}

// Makes three attempts. The first sets the selection and checks it at once; the later ones wait
// and look before setting it again, as an earlier request may have taken effect meanwhile.
QCoro::Task<bool> WriteSafety::selectByIndices(CheckedField checked) const {
    const auto clock = this->clock;
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool confirmed = false;
        if (attempt == 0) {
            confirmed = setSelection(checked, attempt) && selectionMatches(checked);
        } else {
            co_await clock->sleep(selectionWait);
            // A selection found after the wait counts if a second reading agrees, so one still
            // changing is not taken.
            if (selectionMatches(checked))
                confirmed = selectionMatches(checked);
            else
                confirmed = setSelection(checked, attempt) && selectionMatches(checked);
        }
        if (confirmed) {
            log(QStringLiteral("Selection confirmed"));
            co_return true;
        }
    }
    // Read for the log alone; the result is already decided.
    const auto got = checked.field->range(AXNames::selectedTextRange);
    log(QStringLiteral("Selection mismatch: wanted %1+%2, got %3")
            .arg(checked.target.range.location)
            .arg(checked.target.range.length)
            .arg(got ? QStringLiteral("%1+%2").arg(got->location).arg(got->length) : QStringLiteral("none")));
    co_return false;
}

QCoro::Task<bool> WriteSafety::selectByMarkers(CheckedField checked, TextMarkers::Support support) const {
    const auto clock = this->clock;
    // Awaiting through a copy keeps the nested coroutine independent of the original object.
    const WriteSafety self = *this;
    // Refers into the field, which `checked` keeps alive for the whole coroutine.
    const AccessibilityElement& element = checked.field->element();
    const auto whole = TextMarkers::range(element);
    if (!whole) {
        log(QStringLiteral("Markers: element has no marker range"));
        co_return false;
    }
    const auto candidates =
        MarkerRangeFinder::candidates(checked.target.range, element, whole, checked.value, support);
    if (candidates.isEmpty()) {
        log(QStringLiteral("Markers: no way to map the text"));
        co_return false;
    }
    const QString& original = checked.target.original;
    for (const auto& candidate : candidates) {
        const auto started = clock->now();
        // Ranges are made one at a time, so later candidates cost nothing once one is selected.
        const auto range = candidate.make();
        if (!range) {
            log(QStringLiteral("Markers: %1 produced no range").arg(candidate.method));
            continue;
        }
        const auto text = checked.field->string(*range);
        const bool textMatches = holdsOriginal(text, original, candidate.isWholeField);
        bool neighbors = true;
        // Matching text alone does not settle the place: in "the cat, the dog" both "the" read
        // alike, but the second has a comma before its space and a different letter after. The
        // neighbours are compared with the indices' surroundings. A whole-field range has none.
        if (!candidate.isWholeField) {
            const auto textBetween = [&](const std::optional<AXTextMarker>& from,
                                         const std::optional<AXTextMarker>& to) -> std::optional<QString> {
                if (!from || !to)
                    return std::nullopt;
                return checked.field->string(TextMarkers::range(element, *from, *to));
            };
            // A missing marker yields no text, which passes at the field's edge or beside white
            // space.
            const auto before = textBetween(TextMarkers::previous(element, range->start), range->start);
            const auto after = textBetween(range->end, TextMarkers::next(element, range->end));
            neighbors = neighborsMatch(before, after, checked.value, checked.target.range);
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock->now() - started);
        log(QStringLiteral("Markers: %1 range text length %2, matches %3, neighbors %4, took %5 ms")
                .arg(candidate.method)
                .arg(text ? text->size() : -1)
                .arg(textMatches ? "true" : "false")
                .arg(neighbors ? "true" : "false")
                .arg(took.count()));
        // Rejected before the selection is touched, so a wrong candidate does not move it.
        if (!textMatches || !neighbors)
            continue;
        const bool selected =
            co_await self.selectMarkerRange(*range, checked.field, original, candidate.isWholeField);
        if (selected)
            co_return true;
    }
    co_return false;
}

QCoro::Task<bool> WriteSafety::selectMarkerRange(AXTextMarkerRange range,
                                                 std::shared_ptr<WritableTextField> field, QString expecting,
                                                 bool wholeField) const {
    const auto clock = this->clock;
    if (const AXError error = field->set(AXNames::selectedTextMarkerRange, range);
        error != AXError::success) {
        log(QStringLiteral("Markers: setting the selection failed, error %1").arg(int(error)));
        co_return false;
    }
    // Checks at once and then after each of three waits. Either the selected text or the text of
    // the selected marker range may confirm.
    for (int check = 0; check < 4; ++check) {
        if (check > 0)
            co_await clock->sleep(selectionWait);
        const auto selected = field->string(AXNames::selectedText);
        // An empty selected text confirms nothing, even if the original is blank; the marker range
        // is asked instead.
        if (selected && !selected->isEmpty() && holdsOriginal(selected, expecting, wholeField)) {
            log(QStringLiteral("Markers: selection confirmed by selected text"));
            co_return true;
        }
        if (const auto markers = field->markerRange(AXNames::selectedTextMarkerRange);
            markers && holdsOriginal(field->string(*markers), expecting, wholeField)) {
            log(QStringLiteral("Markers: selection confirmed by selected marker range"));
            co_return true;
        }
    }
    const auto selected = field->string(AXNames::selectedText);
    log(QStringLiteral("Markers: selection not confirmed (selected text length %1)")
            .arg(selected ? selected->size() : -1));
    co_return false;
}

std::optional<TextRange> WriteSafety::writtenRange(QStringView value, QStringView before,
                                                   const ApplyTarget& target) {
    // An unchanged value proves no write, even when the rewrite equals the original.
    if (TextUnits::isIdentical(value, before))
        return std::nullopt;
    const qsizetype n = value.size(), m = before.size();
    const qsizetype location = target.range.location, length = target.range.length;
    const QStringView revised = target.revised;
    if (location < 0 || length < 0 || location + length > m)
        return std::nullopt;
    // The whole change of length is credited to the range.
    const qsizetype written = length + n - m;

    // Everything outside the range must be as it was: the text before it, the rewrite, the text
    // after it. A rewrite found only at the start of the range proves nothing about what follows.
    if (written < 0 || location > n || value.left(location) != before.left(location) ||
        value.mid(location + written) != before.mid(location + length))
        return std::nullopt;
    const QStringView middle = value.mid(location, written);
    // The range keeps the length actually written: if "a b" arrives with two spaces, it is 4 units
    // long, not 3.
    if (isIdenticalOrCompactEqual(middle, revised))
        return TextRange{location, written};
    // The application changed only punctuation or spacing inside the rewrite.
    if (TextNormalizer::hasSameLettersAndDigits(middle, revised) && !holdsStrayCharacters(middle, revised) &&
        !isOriginalInPlace(value, before, target))
        return TextRange{location, written};
    return std::nullopt;
}

// Tests for the rewrite first, because an empty rewrite leaves the same value as a gap and has to
// count as written.
WriteSafety::Holding WriteSafety::holding(QStringView value, QStringView before, const ApplyTarget& target) {
    if (writtenRange(value, before, target))
        return Holding::rewrite;
    if (TextUnits::isIdentical(value, before))
        return Holding::original;
    const qsizetype location = target.range.location, length = target.range.length;
    if (location >= 0 && length > 0 && location + length <= before.size() &&
        value.size() == before.size() - length && value.left(location) == before.left(location) &&
        value.mid(location) == before.mid(location + length))
        return Holding::gap;
    return Holding::other;
}

// Fits a field in the gap state: with an empty range and an empty original, the rewrite goes in
// where the removed text stood.
ApplyTarget WriteSafety::gapTarget(const ApplyTarget& target) {
    return ApplyTarget{
        target.element, target.processIdentifier, {target.range.location, 0}, {}, target.revised};
}

bool WriteSafety::isOriginalInPlace(QStringView value, QStringView, const ApplyTarget& target) {
    const qsizetype n = value.size();
    const qsizetype location = target.range.location, length = target.range.length;
    const QStringView revised = target.revised;
    if (location < 0 || length < 0 || location + length > n)
        return false;
    // Compared exactly, since even a change of quotes or spacing means that the original no longer
    // stands there.
    if (!TextUnits::isIdentical(value.mid(location, length), target.original))
        return false;
    // For "cat" rewritten as "cats", a field holding "cats" also holds "cat" at that place. The
    // longer text is therefore compared too, unless the rewrite does not extend the original or
    // the value is too short to hold it.
    if (!beginsWith(revised, target.original) || length >= revised.size() || location + revised.size() > n)
        return true;
    // The rewrite extends the original: what stands there may be the rewrite itself.
    return !isIdenticalOrCompactEqual(value.mid(location, revised.size()), revised);
}

// Compares whether each edge is white space, not which character it is: a space and a no-break
// space agree. Two empty texts agree; an empty and a non-empty one do not.
bool WriteSafety::hasSameEdges(QStringView first, QStringView second) {
    if (first.isEmpty() || second.isEmpty())
        return first.isEmpty() == second.isEmpty();
    return TextUnits::isWhitespace(first.front().unicode()) ==
               TextUnits::isWhitespace(second.front().unicode()) &&
           TextUnits::isWhitespace(first.back().unicode()) ==
               TextUnits::isWhitespace(second.back().unicode());
}

// For range 2+3 the neighbours are the characters at units 1 and 5.
bool WriteSafety::neighborsMatch(const std::optional<QString>& before, const std::optional<QString>& after,
                                 QStringView value, const TextRange& range) {
    return matchesAt(before, value, range.location - 1) &&
           matchesAt(after, value, range.location + range.length);
}

} // namespace corvelle
