#include "CorvelleEngine/Accessibility/ReviewableText.h"

#include "CorvelleEngine/Text/TextUnits.h"

namespace corvelle::ReviewableText {

TextRange trim(const QString& value, const TextRange& range) {
    qsizetype start = range.location, end = range.end();
    while (start < end && TextUnits::isWhitespace(value[start].unicode()))
        ++start;
    while (end > start && TextUnits::isWhitespace(value[end - 1].unicode()))
        --end;
    return TextRange{start, end - start};
}

Extract extract(const QString& value, const std::optional<TextRange>& selection) {
    const qsizetype count = value.size();
    if (selection && selection->length >= 1 && selection->location >= 0 && selection->end() <= count) {
        const TextRange trimmed = trim(value, *selection);
        if (trimmed.length > 0)
            return Extract{value.mid(trimmed.location, trimmed.length), trimmed};
    }
    const TextRange trimmed = trim(value, TextRange{0, count});
    if (trimmed.length == 0)
        return Extract{QString(), TextRange{0, 0}};
    return Extract{value.mid(trimmed.location, trimmed.length), trimmed};
}

} // namespace corvelle::ReviewableText
