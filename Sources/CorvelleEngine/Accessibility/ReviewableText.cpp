#include "CorvelleEngine/Accessibility/ReviewableText.h"

namespace corvelle::ReviewableText {

bool isWhitespace(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0009 && u <= 0x000D) || u == 0x0020 || u == 0x0085 || u == 0x00A0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
           u == 0x3000 || u == 0xFEFF;
}

TextRange trim(const QString& value, const TextRange& range) {
    qsizetype start = range.location, end = range.end();
    while (start < end && isWhitespace(value[start]))
        ++start;
    while (end > start && isWhitespace(value[end - 1]))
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
