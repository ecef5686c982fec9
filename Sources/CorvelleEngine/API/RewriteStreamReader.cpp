/*
 * Converts decoded events into RewriteUpdate values and undoes the placeholders that stand for
 * secrets. read() branches on the event type: tells are checked against the sent text, mapped onto
 * the original text and kept, so later updates carry them too, while an error event is thrown.
 * Partial text goes through restoreKnown(), but the final rewrite has to pass restore(), which can
 * fail. The range mapping relies on placeholders() returning its matches in text order, because
 * mapOffset() adds up the length differences from left to right.
 */
#include "CorvelleEngine/API/RewriteStreamReader.h"

#include "CorvelleEngine/API/RewriteClient.h"

#include <memory>
#include <unicode/regex.h>
#include <vector>

namespace corvelle {

namespace {

// "⟦n⟧" with one to six ASCII digits; compiled once for the process.
const icu::RegexPattern& placeholderPattern() {
    static const icu::RegexPattern* pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        return icu::RegexPattern::compile(icu::UnicodeString(u"\u27E6([0-9]{1,6})\u27E7"), 0, parseError,
                                          status);
    }();
    return *pattern;
}

struct Placeholder {
    qsizetype start;
    qsizetype width;
    qsizetype tokenLength;
};

// The placeholders of `text` that stand for a token, in text order.
std::vector<Placeholder> placeholders(const QString& text, const std::vector<std::string>& tokens) {
    std::vector<Placeholder> found;
    UErrorCode status = U_ZERO_ERROR;
    // A read-only alias of the text's UTF-16 buffer, not a copy: text must outlive it, and the
    // matcher refers to input in turn.
    const icu::UnicodeString input(false, reinterpret_cast<const char16_t*>(text.utf16()),
                                   int32_t(text.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(placeholderPattern().matcher(input, status));
    if (U_FAILURE(status))
        return found;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        const int32_t digitsStart = matcher->start(1, status);
        const int32_t digitsEnd = matcher->end(1, status);
        // The group holds at most six digits, so number cannot exceed 999999.
        size_t number = 0;
        for (int32_t i = digitsStart; i < digitsEnd; ++i)
            number = number * 10 + size_t(input.charAt(i) - u'0');
        // Numbers count from 1: with two tokens, 1 and 2 are placeholders, while 0 and 3 are left
        // as ordinary text. The token is measured as a QString because offsets are in UTF-16
        // units, not UTF-8 bytes.
        if (number >= 1 && number <= tokens.size())
            found.push_back({start, end - start, QString::fromStdString(tokens[number - 1]).size()});
    }
    return found;
}

// Maps one offset of the sent text onto the original. With a placeholder at 4 of width 3 for a
// token of length 10, offset 4 stays 4 and offset 7 becomes 14; offset 5 lies inside, so it
// becomes 4 as a start and 14 as an end.
qsizetype mapOffset(qsizetype offset, bool isEnd, const std::vector<Placeholder>& placeholders) {
    qsizetype shift = 0;
    for (const Placeholder& placeholder : placeholders) {
        if (placeholder.start >= offset)
            break;
        if (offset >= placeholder.start + placeholder.width) {
            // Negative when the token is shorter than its placeholder.
            shift += placeholder.tokenLength - placeholder.width;
            continue;
        }
        // Inside the placeholder: the range takes in the whole token.
        return placeholder.start + shift + (isEnd ? placeholder.tokenLength : 0);
    }
    return offset + shift;
}

} // namespace

// sentLength_ is computed from the member, not from the moved-from parameter, which relies on
// protected_ being declared first.
RewriteStreamReader::RewriteStreamReader(ProtectedText protectedText)
    : protected_(std::move(protectedText)), sentLength_(QString::fromStdString(protected_.text).size()) {}

QList<TextRange> RewriteStreamReader::originalRanges(const QList<TextRange>& ranges,
                                                     const ProtectedText& protectedText) {
    if (protectedText.tokens.empty())
        return ranges;
    const auto found = placeholders(QString::fromStdString(protectedText.text), protectedText.tokens);
    QList<TextRange> mapped;
    mapped.reserve(ranges.size());
    for (const TextRange& range : ranges) {
        const qsizetype start = mapOffset(range.location, false, found);
        // The exclusive end is mapped on its own, so a range across a placeholder changes length:
        // with the numbers at mapOffset(), 2 to 9 becomes 2 to 16.
        const qsizetype end = mapOffset(range.location + range.length, true, found);
        mapped.append(TextRange{start, end - start});
    }
    return mapped;
}

QString RewriteStreamReader::restoreKnown(const QString& partial) const {
    if (protected_.tokens.empty())
        return partial;
    return QString::fromStdString(protected_.restoreKnownPlaceholders(partial.toStdString()));
}

RewriteUpdate RewriteStreamReader::read(const RewriteEvent& event) {
    if (const auto* tells = event.as<RewriteEvent::Tells>()) {
        // Compared by subtraction because location + length could overflow; the first test keeps
        // the difference from going below 0.
        for (const TextRange& range : tells->ranges)
            if (range.location > sentLength_ || range.length > sentLength_ - range.location)
                throw RewriteError::badResponse(QStringLiteral("a tell outside the text"));
        // Reached only when all ranges passed, so a bad tell leaves the stored list as it was.
        tells_ = originalRanges(tells->ranges, protected_);
        return RewriteUpdate{{}, {}, false, false, tells_};
    }
    if (const auto* update = event.as<RewriteEvent::Update>())
        return RewriteUpdate{restoreKnown(update->revised), restoreKnown(update->rationale), false, false,
                             tells_};
    if (const auto* done = event.as<RewriteEvent::Done>()) {
        if (done->result == RewriteEvent::Result::alreadyClear)
            return RewriteUpdate{{}, {}, true, true, tells_};
        if (done->revised.isEmpty())
            throw RewriteError::badResponse(QStringLiteral("an empty rewrite"));
        QString full = done->revised;
        if (!protected_.tokens.empty()) {
            const auto restored = protected_.restore(done->revised.toStdString());
            if (!restored)
                throw RewriteError::lostSecret();
            full = QString::fromStdString(*restored);
        }
        return RewriteUpdate{full, restoreKnown(done->rationale), false, true, tells_};
    }
    // Error is the only alternative left. Throwing it ends the reading loop in streamInto().
    const auto& error = std::get<RewriteEvent::Error>(event.value());
    throw RewriteClient::rewriteError(error.code, error.message);
}

} // namespace corvelle
